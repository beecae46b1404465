#include "app/display_session.h"

#include <algorithm>
#include <cctype>

namespace kestrelia {

namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    return std::equal(
        text.begin(), text.end(), lowerCase.begin(), lowerCase.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool RecordingRefusedForWayland(const DisplaySession& session) {
    if (EqualsIgnoringCase(session.sessionType, "wayland")) {
        return true;
    }
    // Without a session type, a Wayland socket and no usable X display
    // leave nothing to record from.
    return session.waylandDisplaySet && !session.x11DisplayOpens;
}

}  // namespace kestrelia
