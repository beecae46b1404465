#pragma once

#include <windows.h>

namespace kestrelia {

// Draws the PNG resource `resourceId` (custom type "PNG") of `instance` onto
// the dark rounded 48 x 48 button tile, fitted into the tile's 36 x 36 picture
// box. An opacity below 1 fades the picture, never the tile.
//
// Returns a 32-bit bitmap that the caller owns (DeleteObject), or nullptr when
// the resource is missing or cannot be decoded, or GDI+ fails to make the
// canvas. GDI+ must already be started (GdiplusStartup) by the caller.
HBITMAP RenderButtonImage(HINSTANCE instance, WORD resourceId, float opacity);

}  // namespace kestrelia
