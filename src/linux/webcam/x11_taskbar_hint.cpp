#include "linux/webcam/x11_taskbar_hint.h"

#include <QGuiApplication>
#include <QWidget>

// After Qt's headers: Xlib's macros (Bool, Status, None) break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kestrelia {

void SkipTaskbarAndPager(QWidget& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return;
    }
    Display* display = x11->display();
    // Before the first map the window manager reads the states from the
    // property; Qt adds its own to what is there when it maps the window.
    Atom states[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                     XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, static_cast<::Window>(window.winId()),
                    XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<unsigned char*>(states), 2);
    XFlush(display);
}

}  // namespace kestrelia
