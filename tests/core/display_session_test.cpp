#include "app/display_session.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

struct SessionCase {
    const char* name;
    DisplaySession session;
    bool refused;
};

TEST(DisplaySessionTest, RefusesRecordingOnlyWhereX11CannotSeeTheDesktop) {
    const SessionCase cases[] = {
        {"X11 session", {"x11", false, true}, false},
        {"Wayland even with XWayland", {"wayland", true, true}, true},
        {"Wayland, type in capitals", {"WAYLAND", true, true}, true},
        {"no type, X works", {"", false, true}, false},
        {"no type, Wayland socket and X works", {"", true, true}, false},
        {"no type, Wayland socket and no X", {"", true, false}, true},
        {"tty without any display", {"tty", false, false}, false},
        {"type merely containing wayland", {"waylandish", false, true}, false},
    };
    for (const SessionCase& c : cases) {
        EXPECT_EQ(RecordingRefusedForWayland(c.session), c.refused) << c.name;
    }
}

}  // namespace
}  // namespace kestrelia
