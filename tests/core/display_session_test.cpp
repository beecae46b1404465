/*
 * Checks which capture backend is picked from a session's type, its Wayland socket and whether X
 * works, with an override value that wins when recognised and yields no backend at all when not.
 */
#include "core/app/display_session.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

struct BackendCase {
    const char* name;
    DisplaySession session;
    std::string_view overrideValue;
    std::optional<CaptureBackend> backend;
};

TEST(DisplaySessionTest, WaylandRecordsThroughThePortalAndTheVariableOverrides) {
    constexpr auto X11 = CaptureBackend::X11;
    constexpr auto Portal = CaptureBackend::Portal;
    // The session braces hold the type, the Wayland socket and whether X works; without a type the
    // portal is chosen only when X does not work, types and overrides match regardless of case but
    // otherwise exactly, so "waylandish" and "tty" stay on X11 and "x11 " gives nothing.
    const BackendCase cases[] = {
        {"X11 session", {"x11", false, true}, "", X11},
        {"Wayland even with XWayland", {"wayland", true, true}, "", Portal},
        {"Wayland, type in capitals", {"WAYLAND", true, true}, "", Portal},
        {"no type, X works", {"", false, true}, "", X11},
        {"no type, Wayland socket and X works", {"", true, true}, "", X11},
        {"no type, Wayland socket and no X", {"", true, false}, "", Portal},
        {"tty without any display", {"tty", false, false}, "", X11},
        {"type merely containing wayland", {"waylandish", false, true}, "", X11},
        {"override to X11 on Wayland", {"wayland", true, true}, "x11", X11},
        {"override to the portal on X11", {"x11", false, true}, "portal", Portal},
        {"override in capitals", {"x11", false, true}, "PORTAL", Portal},
        {"unknown override", {"wayland", true, true}, "pipewire", std::nullopt},
        {"override with a trailing space", {"x11", false, true}, "x11 ", std::nullopt},
    };
    for (const BackendCase& c : cases) {
        EXPECT_EQ(ChooseCaptureBackend(c.session, c.overrideValue), c.backend) << c.name;
    }
}

}  // namespace
}  // namespace kestrelia
