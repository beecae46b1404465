#include "capture/pointer_placement.h"

#include <cstdint>

namespace kestrelia {

std::optional<ScreenPoint> PointerHotSpotInFrame(bool shown, ScreenPoint pointerOnScreen,
                                                 const CaptureRegion& region) {
    if (!shown) {
        return std::nullopt;
    }
    // 64-bit so that a pointer far off a region near the limits cannot wrap in.
    const int64_t x = int64_t{pointerOnScreen.x} - region.left;
    const int64_t y = int64_t{pointerOnScreen.y} - region.top;
    if (x < 0 || x >= region.width || y < 0 || y >= region.height) {
        return std::nullopt;
    }
    return ScreenPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

}  // namespace kestrelia
