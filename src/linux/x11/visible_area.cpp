/*
 * Clips capture regions to the screen and reports whether the clip left every pixel of the region
 * in place.
 */
#include "linux/x11/visible_area.h"

#include <algorithm>

namespace kestrelia {

VisibleArea VisiblePartOfRegion(const CaptureRegion& region, int32_t screenWidth,
                                int32_t screenHeight) {
    // 64-bit edges: a region selected far off the screen must not wrap around.
    const int64_t left = std::max<int64_t>(region.left, 0);
    const int64_t top = std::max<int64_t>(region.top, 0);
    const int64_t right = std::min<int64_t>(int64_t{region.left} + region.width, screenWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{region.top} + region.height, screenHeight);
    if (right <= left || bottom <= top) {
        return {};
    }
    VisibleArea area;
    area.screenLeft = static_cast<int32_t>(left);
    area.screenTop = static_cast<int32_t>(top);
    // The frame offsets say how far inside the region the visible part starts. A region at -100,50
    // of 300x200 on a 1920x1080 screen gives screen 0,50, frame 100,0 and a size of 200x200.
    area.frameLeft = static_cast<int32_t>(left - region.left);
    area.frameTop = static_cast<int32_t>(top - region.top);
    area.width = static_cast<int32_t>(right - left);
    area.height = static_cast<int32_t>(bottom - top);
    return area;
}

bool CoversWholeRegion(const VisibleArea& area, const CaptureRegion& region) {
    // Zero offsets together with an equal size mean that no edge was cut.
    return area.frameLeft == 0 && area.frameTop == 0 && area.width == region.width &&
           area.height == region.height;
}

}  // namespace kestrelia
