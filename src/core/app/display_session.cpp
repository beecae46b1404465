/*
 * Picks the capture backend: a non-empty override decides alone, then a Wayland session type, then
 * a Wayland socket with no X display that opens.
 */
#include "core/app/display_session.h"

#include <algorithm>
#include <cctype>

namespace kestrelia {

namespace {

// Only text is lowered, so lowerCase must be lower case; lengths must match, so "X11" matches
// "x11" but "x11 " does not.
bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    return std::equal(
        text.begin(), text.end(), lowerCase.begin(), lowerCase.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::optional<CaptureBackend> ChooseCaptureBackend(const DisplaySession& session,
                                                   std::string_view overrideValue) {
    if (!overrideValue.empty()) {
        if (EqualsIgnoringCase(overrideValue, "x11")) {
            return CaptureBackend::X11;
        }
        if (EqualsIgnoringCase(overrideValue, "portal")) {
            return CaptureBackend::Portal;
        }
        // An unknown override such as "pipewire" gives nullopt rather than falling back to the
        // session.
        return std::nullopt;
    }
    if (EqualsIgnoringCase(session.sessionType, "wayland")) {
        return CaptureBackend::Portal;
    }
    // Without a session type, a Wayland socket and no usable X display
    // leave only the portal.
    if (session.waylandDisplaySet && !session.x11DisplayOpens) {
        return CaptureBackend::Portal;
    }
    // Reached, for example, with an unset session type and a working X display.
    return CaptureBackend::X11;
}

}  // namespace kestrelia
