/*
 * Opens a connection of the test's own to the X server named by displayName and reads back how a
 * window looks to other clients. facts gathers whether the window is viewable, its rectangle in
 * root coordinates, whether WM_HINTS lets it take focus, and, through atomList, the atom names in
 * its _NET_WM_STATE and _NET_WM_WINDOW_TYPE properties. Each query goes through display_, so
 * connected() is checked first.
 */
#include "x11_window_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrelia::test_support {

X11WindowProbe::X11WindowProbe(const std::string& displayName)
    : display_(XOpenDisplay(displayName.c_str())) {}

X11WindowProbe::~X11WindowProbe() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

std::vector<std::string> X11WindowProbe::atomList(unsigned long window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // Reads at most 64 32-bit units from offset 0 without deleting the property; units past that
    // are left unread.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) != Success) {
        return names;
    }
    // A missing property comes back with format 0 and no items, so the list stays empty. Xlib
    // delivers format-32 data as an array of long, which is why it is read as Atom.
    if (format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display_, atoms[i]);
            // A name that cannot be fetched becomes an empty string, so the list keeps one entry
            // per atom.
            names.emplace_back(name != nullptr ? name : "");
            XFree(name);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return names;
}

X11WindowFacts X11WindowProbe::facts(unsigned long window) {
    X11WindowFacts facts;
    XWindowAttributes attributes{};
    // On failure the defaults stand: not viewable, an empty rectangle, and focus accepted.
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return facts;
    }
    facts.viewable = attributes.map_state == IsViewable;
    int x = 0;
    int y = 0;
    Window child = 0;
    // attributes.x and attributes.y are relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to the root instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    facts.geometry = QRect(x, y, attributes.width, attributes.height);
    if (XWMHints* hints = XGetWMHints(display_, window)) {
        // A missing InputHint counts as accepting focus; only InputHint set with input False gives
        // false.
        facts.acceptsFocus = !(hints->flags & InputHint) || hints->input != False;
        XFree(hints);
    }
    facts.states = atomList(window, "_NET_WM_STATE");
    facts.types = atomList(window, "_NET_WM_WINDOW_TYPE");
    return facts;
}

}  // namespace kestrelia::test_support
