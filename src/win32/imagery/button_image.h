#pragma once

#include <windows.h>

#include "core/app/button_tile.h"

namespace kestrelia {

// Draws the PNG resource `resourceId` (custom type "PNG") of `instance` onto
// the dark rounded button tile of tileSizePx (48 x 48 at 96 DPI), fitted into
// the tile's picture box (36 x 36 at that size). An opacity below 1 fades the
// picture, never the tile.
//
// Returns a 32-bit bitmap with premultiplied alpha, transparent outside the
// tile's rounded corners, that the caller owns (DeleteObject); or nullptr when
// the resource is missing or cannot be decoded, or GDI+ fails to make the
// canvas. GDI+ must already be started (GdiplusStartup) by the caller.
HBITMAP RenderButtonImage(HINSTANCE instance, WORD resourceId, float opacity,
                          int tileSizePx = kButtonCanvasSize);

}  // namespace kestrelia
