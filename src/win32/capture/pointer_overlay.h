#pragma once

#include <windows.h>

#include "core/capture/capture_region.h"

namespace kestrelia {

// Draws the current pointer into dc, which holds a copy of region of the
// screen, when PointerHotSpotForCursorFlags says so. A screen copy never shows the
// pointer by itself: the system draws it on top of the screen's picture.
void DrawPointerInto(HDC dc, const CaptureRegion& region);

}  // namespace kestrelia
