#include "linux/x11/x11_error_trap.h"

#include <atomic>

namespace kestrelia {
namespace {

std::mutex trapTurn;
// Written only under trapTurn. Atomic because Xlib may call the handler from
// any thread, for errors of any connection.
std::atomic<Display*> trappedDisplay{nullptr};
std::atomic<XErrorHandler> handlerBeforeTrap{nullptr};
std::atomic<int> trappedErrorCount{0};

int CountOrForward(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay) {
        ++trappedErrorCount;
        return 0;
    }
    const XErrorHandler previous = handlerBeforeTrap;
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : turn_(trapTurn), display_(display) {
    trappedDisplay = display;
    trappedErrorCount = 0;
    previous_ = XSetErrorHandler(CountOrForward);
    handlerBeforeTrap = previous_;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSetErrorHandler(previous_);
    trappedDisplay = nullptr;
    handlerBeforeTrap = nullptr;
}

bool X11ErrorTrap::failed() const {
    return trappedErrorCount != 0;
}

bool X11ErrorTrap::syncAndCheckFailed() {
    XSync(display_, False);
    return failed();
}

}  // namespace kestrelia
