/*
 * Opens an X display by name; an empty name means the DISPLAY variable's display.
 */
#include "capture/x11_handles.h"

namespace kestrelia {

DisplayHandle OpenDisplay(const std::string& displayName) {
    return DisplayHandle(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
}

}  // namespace kestrelia
