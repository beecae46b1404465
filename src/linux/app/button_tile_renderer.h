#pragma once

#include <QImage>

#include "core/app/button_tile.h"

namespace kestrelia {

// A button picture as the control window shows it: a transparent canvas of
// tileSizePx (48 x 48 in device-independent pixels) holding the rounded
// background tile with picture fitted on it. Below full opacity only the
// picture fades; the tile stays solid.
QImage RenderButtonTile(const QImage& picture, float opacity, int tileSizePx = kButtonCanvasSize);

}  // namespace kestrelia
