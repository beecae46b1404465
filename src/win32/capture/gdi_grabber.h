#pragma once

#include <cstdint>
#include <vector>

#include "core/capture/screen_grabber.h"

namespace kestrelia {

// Grabs with GDI: a screen-to-memory BitBlt, the pointer drawn on top, and
// the bits read back as a bottom-up 32-bit DIB. The DCs and the bitmap are
// made afresh for every frame, so a change of display mode between frames
// needs no handling; only the pixel buffer is kept.
class GdiGrabber final : public ScreenGrabber {
  public:
    CaptureError open(const CaptureRegion& region) override;
    CaptureError grab(FrameView& frame) override;
    void close() override;

  private:
    CaptureRegion region_;
    std::vector<uint8_t> pixels_;
};

}  // namespace kestrelia
