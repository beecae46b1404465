#include "app/button_tile.h"

#include <algorithm>

namespace kestrelia {

PictureRect FitPictureInTile(int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0) {
        return {kButtonCanvasSize / 2, kButtonCanvasSize / 2, 0, 0};
    }
    const float w = static_cast<float>(widthPx);
    const float h = static_cast<float>(heightPx);
    const float box = static_cast<float>(kButtonPictureBox);
    const float scale = std::min(box / w, box / h);
    // Single precision decides the pixel: 36/139 * 139 is just below 36.
    const int drawnWidth = static_cast<int>(scale * w);
    const int drawnHeight = static_cast<int>(scale * h);
    return {(kButtonCanvasSize - drawnWidth) / 2, (kButtonCanvasSize - drawnHeight) / 2, drawnWidth,
            drawnHeight};
}

}  // namespace kestrelia
