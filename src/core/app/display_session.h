#pragma once

#include <string_view>

namespace kestrelia {

// What the Linux program knows about the graphical session it runs in.
struct DisplaySession {
    std::string_view sessionType;  // $XDG_SESSION_TYPE, empty when unset
    bool waylandDisplaySet;        // $WAYLAND_DISPLAY is set and not empty
    bool x11DisplayOpens;          // the X display of $DISPLAY accepts a connection
};

// Recording grabs the screen through X11. Under Wayland an X connection, if
// any, reaches XWayland, which shows only X clients' windows and would record
// a mostly black screen: such a session is refused with a message instead.
bool RecordingRefusedForWayland(const DisplaySession& session);

inline constexpr std::u16string_view kWaylandRefusalText =
    u"Screen recording is not available in a Wayland session.\n"
    u"Kestrelia records through X11: log out and choose an X11 (Xorg) session "
    u"on the login screen to record.";

}  // namespace kestrelia
