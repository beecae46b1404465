#pragma once

#include <memory>
#include <string>

#include "core/capture/screen_grabber.h"

namespace kestrelia {

struct X11GrabberOptions {
    // Off makes the grabber read GetImage replies even where the server
    // could share memory, as it must for a server on another machine.
    bool useSharedMemory = true;
};

// Grabs a region of an X screen over a connection of its own. With MIT-SHM
// the server copies the pixels straight into memory shared with us;
// otherwise they come in GetImage replies. Either way the memory is set up
// by open and reused for every frame. Parts of the region off the screen
// come out black; the pointer is drawn in with XFixes' cursor picture.
class X11Grabber final : public ScreenGrabber {
  public:
    // displayName as for XOpenDisplay; empty means $DISPLAY.
    explicit X11Grabber(std::string displayName, X11GrabberOptions options = {});
    ~X11Grabber() override;

    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    CaptureError open(const CaptureRegion& region) override;
    CaptureError grab(FrameView& frame) override;
    void close() override;

    // Whether the open grabber gets its pixels through shared memory.
    bool usesSharedMemory() const;

  private:
    struct Session;

    std::string displayName_;
    X11GrabberOptions options_;
    std::unique_ptr<Session> session_;
};

}  // namespace kestrelia
