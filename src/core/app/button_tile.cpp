/*
 * Computes where button images are drawn: the tile's corner radius and picture box scaled from the
 * 48-pixel canvas, the centred rectangle a picture is drawn into, and the flattening of a
 * premultiplied tile pixel onto an opaque colour. FitPictureInTile takes its box from
 * ButtonTileGeometry, so both scale alike.
 */
#include "core/app/button_tile.h"

#include <algorithm>

#include "core/app/dpi_scale.h"

namespace kestrelia {

// For a 72-pixel tile, the radius is 10 * 72 / 48 = 15 and the box is 36 * 72 / 48 = 54.
TileGeometry ButtonTileGeometry(int tileSizePx) {
    return {tileSizePx, ScaleByRatio(kButtonTileCornerRadius, tileSizePx, kButtonCanvasSize),
            ScaleByRatio(kButtonPictureBox, tileSizePx, kButtonCanvasSize)};
}

PictureRect FitPictureInTile(int widthPx, int heightPx, int tileSizePx) {
    // A zero or negative side gives an empty rectangle at the tile's centre, such as (24, 24, 0,
    // 0) for 48.
    if (widthPx <= 0 || heightPx <= 0) {
        return {tileSizePx / 2, tileSizePx / 2, 0, 0};
    }
    const float w = static_cast<float>(widthPx);
    const float h = static_cast<float>(heightPx);
    const float box = static_cast<float>(ButtonTileGeometry(tileSizePx).pictureBoxPx);
    // The smaller ratio makes the longer side fill the box: a 72 x 36 picture in a 48 tile gets
    // 0.5, so it is drawn 36 x 18 at (6, 15).
    const float scale = std::min(box / w, box / h);
    // Single precision decides the pixel: 36/139 * 139 is just below 36.
    const int drawnWidth = static_cast<int>(scale * w);
    const int drawnHeight = static_cast<int>(scale * h);
    return {(tileSizePx - drawnWidth) / 2, (tileSizePx - drawnHeight) / 2, drawnWidth, drawnHeight};
}

uint32_t OverOpaqueBackground(uint32_t premultipliedArgb, uint32_t backgroundRgb) {
    // Example channel: alpha 128, picture 64, background 100 gives 64 + (12700 + 127) / 255 = 114.
    const uint32_t alpha = premultipliedArgb >> 24;
    uint32_t result = 0xFF000000;
    for (const int shift : {16, 8, 0}) {
        const uint32_t picture = (premultipliedArgb >> shift) & 0xFF;
        const uint32_t background = (backgroundRgb >> shift) & 0xFF;
        // Rounded; a channel over its alpha (not premultiplied) saturates.
        const uint32_t channel = picture + (background * (255 - alpha) + 127) / 255;
        result |= std::min<uint32_t>(channel, 0xFF) << shift;
    }
    return result;
}

}  // namespace kestrelia
