#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelia {

// How switching the preview on ended.
enum class WebcamStart : uint8_t {
    Running,
    // On its way: the overlay shows once the camera plays, or the platform
    // reports the preview as lost when it does not.
    Starting,
    // No camera, or one that cannot be opened: the user is told.
    CameraUnavailable,
    // The overlay window itself could not be made: nothing to tell.
    WindowFailed,
};

// The always-on-top webcam overlay, as the control window drives it; one
// implementation per platform. Runs on the user-interface thread only.
class WebcamPreview {
  public:
    virtual ~WebcamPreview() = default;

    // Shows the preview at the corner `position` (a stored WebcamPosition
    // value). When it runs already, it is only moved there. A start that
    // fails leaves nothing behind: no window, no camera held.
    virtual WebcamStart start(int32_t position) = 0;
    // Moves a running overlay to the corner, and has a starting one show
    // there; nothing when it is off.
    virtual void place(int32_t position) = 0;
    // Tears the preview down, or gives up its start; safe in any state, any
    // number of times.
    virtual void stop() = 0;
    // Running or starting.
    virtual bool isRunning() const = 0;
    // The platform's advice when the camera cannot be opened, one of the
    // texts of webcam_texts.h.
    virtual std::u16string_view unavailableText() const = 0;
};

}  // namespace kestrelia
