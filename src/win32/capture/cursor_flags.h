#pragma once

#include <cstdint>
#include <optional>

#include "core/capture/pointer_placement.h"

namespace kestrelia {

// CURSORINFO::flags of a pointer that is shown and not suppressed by touch
// or pen input (CURSOR_SHOWING).
inline constexpr uint32_t kCursorShowingFlags = 1;

// The pointer rule for GetCursorInfo's flags: only a pointer that is
// showing and nothing else counts as shown.
inline std::optional<ScreenPoint> PointerHotSpotForCursorFlags(uint32_t cursorFlags,
                                                               ScreenPoint pointerOnScreen,
                                                               const CaptureRegion& region) {
    return PointerHotSpotInFrame(cursorFlags == kCursorShowingFlags, pointerOnScreen, region);
}

}  // namespace kestrelia
