#pragma once

#include <optional>

#include "core/capture/capture_region.h"

namespace kestrelia {

// Where the pointer's hot spot falls in a frame of region, or nothing when
// the pointer is not to be drawn: it must be shown, and its hot spot must lie
// inside the region. A cursor whose hot spot is just outside is left out even
// if part of its picture would reach in; one whose hot spot is inside is
// drawn even where its picture reaches past the frame's edges.
std::optional<ScreenPoint> PointerHotSpotInFrame(bool shown, ScreenPoint pointerOnScreen,
                                                 const CaptureRegion& region);

// The frame position of the cursor picture's top-left corner, given where
// its hot spot falls and where the hot spot lies in the picture. A hot spot
// that a damaged cursor puts far outside its picture cannot wrap the
// corner around: it saturates at the 32-bit limits.
ScreenPoint CursorDrawOrigin(ScreenPoint hotSpotInFrame, ScreenPoint hotSpotInCursor);

}  // namespace kestrelia
