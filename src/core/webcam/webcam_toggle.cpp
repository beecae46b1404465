#include "core/webcam/webcam_toggle.h"

namespace kestrelia {

WebcamToggleOutcome WebcamToggle::press(int32_t position) {
    std::optional<std::u16string_view> warning;
    enabled_ = !enabled_;
    if (enabled_) {
        const WebcamStart started = preview_.start(position);
        // A start under way shows the button on at once; its failure comes
        // as a lost preview, and a press meanwhile gives the start up.
        if (started != WebcamStart::Running && started != WebcamStart::Starting) {
            enabled_ = false;
            if (started == WebcamStart::CameraUnavailable) {
                warning = preview_.unavailableText();
            }
        }
    } else {
        preview_.stop();
    }
    return {enabled_ ? ButtonImage::WebcamOn : ButtonImage::WebcamOff, warning};
}

WebcamToggleOutcome WebcamToggle::onPreviewLost() {
    preview_.stop();  // whatever is left of it
    if (!enabled_) {
        // A late report of a preview the user has switched off already.
        return {ButtonImage::WebcamOff, std::nullopt};
    }
    enabled_ = false;
    return {ButtonImage::WebcamOff, preview_.unavailableText()};
}

void WebcamToggle::onSettingsApplied(int32_t position) {
    if (enabled_ && preview_.isRunning()) {
        preview_.place(position);
    }
}

void WebcamToggle::shutDown() {
    preview_.stop();
    enabled_ = false;
}

}  // namespace kestrelia
