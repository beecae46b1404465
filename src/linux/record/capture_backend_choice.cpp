/*
 * Describes the session from the environment and a probe of the X display, then lets
 * ChooseCaptureBackend pick the backend, which $KESTRELIA_CAPTURE may override.
 */
#include "linux/record/capture_backend_choice.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "linux/x11/primary_screen_region.h"

namespace kestrelia {

namespace {

// Unset and empty variables both give an empty view, so callers only test empty().
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

DisplaySession CurrentDisplaySession() {
    const std::string_view display = Environment("DISPLAY");
    // The display counts only if DISPLAY is set and its primary screen's region can be read; the
    // region itself is discarded.
    CaptureRegion ignored;
    const bool x11Opens =
        !display.empty() && PrimaryScreenRegion(std::string(display), ignored) == CaptureError::Ok;
    return {Environment("XDG_SESSION_TYPE"), !Environment("WAYLAND_DISPLAY").empty(), x11Opens};
}

std::optional<CaptureBackend> CurrentCaptureBackend() {
    return ChooseCaptureBackend(CurrentDisplaySession(), Environment("KESTRELIA_CAPTURE"));
}

}  // namespace kestrelia
