#pragma once

#include <windows.h>

#include <cstdint>

namespace kestrelia {

// A copy of a rendered button tile (a 32-bit bitmap with premultiplied alpha,
// as RenderButtonImage makes it) laid over backgroundRgb, with every pixel
// opaque. Bitmap buttons copy their image without blending, which would show
// the tile's transparent corners black; composed, they show the window.
//
// Returns a bitmap of the same size that the caller owns, or nullptr when the
// tile's pixels cannot be read or the copy cannot be made.
HBITMAP ComposeTileOnBackground(HBITMAP tile, uint32_t backgroundRgb);

}  // namespace kestrelia
