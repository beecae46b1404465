/*
 * Wraps a recording engine so that a start is refused in a session where X11 capture cannot see
 * the desktop, and builds that session's description from environment variables and a trial X11
 * open.
 */
#include "app/wayland_guard.h"

#include <cstdlib>
#include <utility>

#include "x11/primary_screen_region.h"

namespace kestrelia {

namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives an empty view; a set one views the environment's own string.
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

WaylandRecordingGuard::WaylandRecordingGuard(RecordingControl& engine,
                                             std::function<DisplaySession()> session)
    : engine_(engine), session_(std::move(session)) {}

CaptureError WaylandRecordingGuard::start(const CaptureRegion& requested,
                                          const std::u16string& path) {
    // Only a start from Idle is checked, and session_ is called only then; the engine is not
    // touched when the start is refused.
    if (engine_.state() == RecordingState::Idle && RecordingRefusedForWayland(session_())) {
        return CaptureError::WaylandSession;
    }
    return engine_.start(requested, path);
}

DisplaySession CurrentDisplaySession() {
    const std::string_view display = Environment("DISPLAY");
    CaptureRegion ignored;
    // X11 counts as opening only when DISPLAY is set and the primary screen's region can be read;
    // the region itself is thrown away.
    const bool x11Opens =
        !display.empty() && PrimaryScreenRegion(std::string(display), ignored) == CaptureError::Ok;
    // Session type, whether WAYLAND_DISPLAY is set, and whether X11 opened.
    return {Environment("XDG_SESSION_TYPE"), !Environment("WAYLAND_DISPLAY").empty(), x11Opens};
}

}  // namespace kestrelia
