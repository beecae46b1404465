#pragma once

#include <cstdint>

#include "core/capture/capture_region.h"

namespace kestrelia {

// The part of a capture region that lies on the screen, placed both on the
// screen and in the frame. Everything else of the region stays black.
struct VisibleArea {
    int32_t screenLeft = 0;
    int32_t screenTop = 0;
    int32_t frameLeft = 0;
    int32_t frameTop = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool empty() const { return width <= 0 || height <= 0; }

    friend bool operator==(const VisibleArea&, const VisibleArea&) = default;
};

// Clips region against a screen of screenWidth x screenHeight whose top-left
// corner is at 0,0. A region wholly off the screen gives an empty area.
VisibleArea VisiblePartOfRegion(const CaptureRegion& region, int32_t screenWidth,
                                int32_t screenHeight);

// Whether the screen supplies every pixel of region, so that nothing needs
// blacking out.
bool CoversWholeRegion(const VisibleArea& area, const CaptureRegion& region);

}  // namespace kestrelia
