#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app/button_images.h"
#include "core/webcam/webcam_preview.h"

namespace kestrelia {

// What the control window shows after the webcam button was pressed.
struct WebcamToggleOutcome {
    ButtonImage image;  // WebcamOn while the preview runs, WebcamOff otherwise
    // The warning to show when the camera could not be opened.
    std::optional<std::u16string_view> warning;
};

// The webcam button's rules: it switches the preview on at the chosen corner
// and off again; a start that fails leaves the button dimmed and, when the
// camera was the reason, says so. User-interface thread only.
class WebcamToggle {
  public:
    explicit WebcamToggle(WebcamPreview& preview) : preview_(preview) {}

    WebcamToggleOutcome press(int32_t position);
    // The preview ended by itself, e.g. the camera was unplugged: the button
    // is dimmed and the user told, and the next press starts it afresh.
    WebcamToggleOutcome onPreviewLost();
    // New settings were applied: a running preview moves to its new corner;
    // one that is off takes the corner at its next start.
    void onSettingsApplied(int32_t position);
    // The window is going away: the preview stops before anything it may
    // show, such as a recording, is torn down.
    void shutDown();

    bool enabled() const { return enabled_; }

  private:
    WebcamPreview& preview_;
    bool enabled_ = false;  // the user switched the preview on and it started
};

}  // namespace kestrelia
