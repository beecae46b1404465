/*
 * Wraps two Xlib calls, opening a display by name and reading a window's size, and reports their
 * failures as a null handle or nullopt.
 */
#include "linux/x11/x11_handles.h"

namespace kestrelia {

DisplayHandle OpenDisplay(const std::string& displayName) {
    return DisplayHandle(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
}

std::optional<std::pair<int32_t, int32_t>> WindowSize(Display* display, Window window) {
    Window rootOfWindow = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // XGetGeometry needs every out-parameter, but only width and height are returned; a zero
    // status means the request failed.
    if (XGetGeometry(display, window, &rootOfWindow, &x, &y, &width, &height, &border, &depth) ==
        0) {
        return std::nullopt;
    }
    return std::pair{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace kestrelia
