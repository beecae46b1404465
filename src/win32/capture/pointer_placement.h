#pragma once

#include <cstdint>
#include <optional>

#include "capture/capture_region.h"

namespace kestrelia {

// CURSORINFO::flags of a pointer that is shown and not suppressed by touch
// or pen input (CURSOR_SHOWING).
inline constexpr uint32_t kCursorShowingFlags = 1;

// Where the pointer's hot spot falls in a frame of region, or nothing when
// the pointer is not to be drawn: it must be showing and nothing else, and
// its hot spot must lie inside the region. A cursor whose hot spot is just
// outside is left out even if part of its picture would reach in.
std::optional<ScreenPoint> PointerHotSpotInFrame(uint32_t cursorFlags, ScreenPoint pointerOnScreen,
                                                 const CaptureRegion& region);

// The frame position of the cursor picture's top-left corner, given where
// its hot spot falls and where the hot spot lies in the picture.
inline ScreenPoint CursorDrawOrigin(ScreenPoint hotSpotInFrame, ScreenPoint hotSpotInCursor) {
    return {hotSpotInFrame.x - hotSpotInCursor.x, hotSpotInFrame.y - hotSpotInCursor.y};
}

}  // namespace kestrelia
