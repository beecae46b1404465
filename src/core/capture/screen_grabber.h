#pragma once

#include "core/capture/capture_error.h"
#include "core/capture/capture_region.h"
#include "core/capture/frame.h"

namespace kestrelia {

// Copies a rectangle of the screen, with the pointer drawn in, into a frame.
// open runs on the thread that starts the recording; grab and close run on
// the capture thread afterwards, never at the same time as open.
class ScreenGrabber {
  public:
    virtual ~ScreenGrabber() = default;

    // Prepares grabbing of region, whose sides are already even and at least
    // 16. The region may lie partly or wholly off the screen; such parts
    // come out black. Fails only when the screen cannot be reached at all.
    virtual CaptureError open(const CaptureRegion& region) = 0;

    // Grabs one frame of the region opened last. On success frame views the
    // pixels until frameDone, the next grab or close. GrabFailed loses this
    // frame only; any other failure (StreamEnded) ends the recording with
    // what it has.
    virtual CaptureError grab(FrameView& frame) = 0;

    // The frame of the last grab is no longer looked at. A grabber whose
    // frame views memory it borrowed from the screen's stream gives it back
    // here, so that the stream is not held up until the next grab.
    virtual void frameDone() {}

    // Releases what open took. Safe to call when not open.
    virtual void close() = 0;
};

}  // namespace kestrelia
