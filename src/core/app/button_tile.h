#pragma once

#include <cstdint>

namespace kestrelia {

// Geometry of a rendered button image at 96 DPI: a 48 x 48 canvas holding a
// rounded tile in the window's background colour, with the picture fitted
// into the 36 x 36 box at its middle. Other tile sizes scale all three.
inline constexpr int kButtonCanvasSize = 48;
inline constexpr int kButtonPictureBox = 36;
inline constexpr int kButtonTileCornerRadius = 10;
inline constexpr uint32_t kButtonTileArgb = 0xFF2D2D30;

struct TileGeometry {
    int sizePx;  // the canvas is square
    int cornerRadiusPx;
    int pictureBoxPx;
};

// The 48-pixel figures in proportion to a tile of tileSizePx; 48 gives them
// unchanged.
TileGeometry ButtonTileGeometry(int tileSizePx);

struct PictureRect {
    int x;
    int y;
    int width;
    int height;
};

// Scales a widthPx x heightPx picture to fit the picture box of a tile of
// tileSizePx, keeping its aspect ratio, and centres it on the canvas. The
// scale is computed in single precision and truncated, exactly as the
// Windows renderer draws it, so both platforms place pictures on the same
// pixels. A picture without area gets an empty rectangle.
PictureRect FitPictureInTile(int widthPx, int heightPx, int tileSizePx = kButtonCanvasSize);

// One pixel of a rendered tile laid over an opaque background: the tile's
// pixels carry premultiplied alpha, so the background shows through by what
// alpha leaves. The result is opaque. Bitmap buttons draw their image without
// blending, so a tile has to be composed like this before a button gets it.
uint32_t OverOpaqueBackground(uint32_t premultipliedArgb, uint32_t backgroundRgb);

}  // namespace kestrelia
