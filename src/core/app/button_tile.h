#pragma once

#include <cstdint>

namespace kestrelia {

// Geometry of a rendered button image: a 48 x 48 canvas holding a rounded
// tile in the window's background colour, with the picture fitted into the
// 36 x 36 box at its middle.
inline constexpr int kButtonCanvasSize = 48;
inline constexpr int kButtonPictureBox = 36;
inline constexpr int kButtonTileCornerRadius = 10;
inline constexpr uint32_t kButtonTileArgb = 0xFF2D2D30;

struct PictureRect {
    int x;
    int y;
    int width;
    int height;
};

// Scales a widthPx x heightPx picture to fit the picture box, keeping its
// aspect ratio, and centres it on the canvas. The scale is computed in single
// precision and truncated, exactly as the Windows renderer draws it, so both
// platforms place pictures on the same pixels. A picture without area gets an
// empty rectangle.
PictureRect FitPictureInTile(int widthPx, int heightPx);

}  // namespace kestrelia
