/*
 * Decides whether and where to draw the pointer in a captured frame. The pointer's screen position
 * is shifted into region coordinates, and the cursor picture's corner is then placed relative to
 * that hot spot.
 */
#include "core/capture/pointer_placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrelia {

std::optional<ScreenPoint> PointerHotSpotInFrame(bool shown, ScreenPoint pointerOnScreen,
                                                 const CaptureRegion& region) {
    if (!shown) {
        return std::nullopt;
    }
    // 64-bit so that a pointer far off a region near the limits cannot wrap in.
    const int64_t x = int64_t{pointerOnScreen.x} - region.left;
    const int64_t y = int64_t{pointerOnScreen.y} - region.top;
    // Example: region left 100, width 50, pointer at x 150 gives x 50, which equals the width and
    // so lies outside. Pointer x 149 gives frame x 49.
    if (x < 0 || x >= region.width || y < 0 || y >= region.height) {
        return std::nullopt;
    }
    return ScreenPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

ScreenPoint CursorDrawOrigin(ScreenPoint hotSpotInFrame, ScreenPoint hotSpotInCursor) {
    const auto difference = [](int32_t a, int32_t b) {
        // The difference is taken in 64 bits and clamped back into the 32-bit range, so INT32_MIN
        // minus 1 saturates instead of wrapping.
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} - b,
                                                        std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    return {difference(hotSpotInFrame.x, hotSpotInCursor.x),
            difference(hotSpotInFrame.y, hotSpotInCursor.y)};
}

}  // namespace kestrelia
