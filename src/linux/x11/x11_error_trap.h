#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace kestrelia {

// Collects the X errors of one connection for as long as it lives, instead
// of letting Xlib's default handler end the process: a screen that shrinks
// under a recording, or a server that cannot map our shared memory, must
// cost one frame or one fast path, not the program. Errors of other
// connections go on to the handler that was installed before. Xlib keeps a
// single handler for the whole process, so traps of all threads take turns.
class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();

    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether an error has arrived so far. Errors of requests with a reply
    // arrive with the reply; for the others call syncAndCheckFailed.
    bool failed() const;

    // Waits until the server has handled every request sent so far, then
    // tells whether any of them failed.
    bool syncAndCheckFailed();

  private:
    std::unique_lock<std::mutex> turn_;
    Display* display_;
    XErrorHandler previous_;
};

}  // namespace kestrelia
