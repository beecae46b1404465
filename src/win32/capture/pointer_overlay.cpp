/*
 * Draws the system pointer into a screen copy: reads the cursor's state and position, finds where
 * its hot spot falls in the region, and draws the cursor there.
 */
#include "win32/capture/pointer_overlay.h"

#include "win32/capture/cursor_flags.h"
#include "win32/capture/gdi_handles.h"

namespace kestrelia {

static_assert(kCursorShowingFlags == CURSOR_SHOWING);

void DrawPointerInto(HDC dc, const CaptureRegion& region) {
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(CURSORINFO);
    if (!GetCursorInfo(&cursor)) {
        return;
    }
    const std::optional<ScreenPoint> hotSpotInFrame = PointerHotSpotForCursorFlags(
        cursor.flags, {cursor.ptScreenPos.x, cursor.ptScreenPos.y}, region);
    if (!hotSpotInFrame) {
        return;
    }
    const CursorIconInfo iconInfo(cursor.hCursor);
    if (!iconInfo.loaded()) {
        return;
    }
    // Example: hot spot at (100, 50) in the frame and (4, 2) in the picture gives a top-left
    // corner at (96, 48).
    const ScreenPoint origin = CursorDrawOrigin(*hotSpotInFrame, iconInfo.hotSpot());
    DrawIconEx(dc, origin.x, origin.y, cursor.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
}

}  // namespace kestrelia
