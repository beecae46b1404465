#pragma once

#include <windows.h>

#include <cstdint>

#include "core/capture/capture_region.h"

namespace kestrelia::test_support {

// A monochrome 32 x 32 cursor whose every part tells where it was drawn: a
// white and a black block that swap sides halfway down, and clear pixels to
// the right and below, with the hot spot off the corner.
class GdiTestCursor {
  public:
    static constexpr int32_t kSize = 32;
    static constexpr ScreenPoint kHotSpot{5, 3};

    GdiTestCursor();
    ~GdiTestCursor();
    GdiTestCursor(const GdiTestCursor&) = delete;
    GdiTestCursor& operator=(const GdiTestCursor&) = delete;

    HCURSOR handle() const { return cursor_; }

    // The colour at a point of the cursor picture, 0x00RRGGBB, or -1 where
    // it is clear.
    static int64_t PixelAt(int32_t x, int32_t y);

  private:
    HCURSOR cursor_;
};

}  // namespace kestrelia::test_support
