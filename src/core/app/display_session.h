#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrelia {

// What the Linux program knows about the graphical session it runs in.
struct DisplaySession {
    std::string_view sessionType;  // $XDG_SESSION_TYPE, empty when unset
    bool waylandDisplaySet;        // $WAYLAND_DISPLAY is set and not empty
    bool x11DisplayOpens;          // the X display of $DISPLAY accepts a connection
};

// How the screen is grabbed: straight from the X server, or through the
// desktop's ScreenCast portal, which hands over a PipeWire stream of the
// monitor the user chose.
enum class CaptureBackend : uint8_t { X11, Portal };

// Under Wayland an X connection, if any, reaches XWayland, which shows only
// X clients' windows and would record a mostly black screen, so a Wayland
// session records through the portal. overrideValue is $KESTRELIA_CAPTURE:
// "x11" or "portal" decide alone, empty leaves the choice to the session;
// anything else gives nullopt.
std::optional<CaptureBackend> ChooseCaptureBackend(const DisplaySession& session,
                                                   std::string_view overrideValue);

inline constexpr std::string_view kCaptureOverrideText =
    "KESTRELIA_CAPTURE must be \"x11\" or \"portal\".";

}  // namespace kestrelia
