#pragma once

#include <QImage>

namespace kestrelia {

// A button picture as the control window shows it: a transparent 48 x 48
// canvas holding the rounded background tile with picture fitted on it.
// Below full opacity only the picture fades; the tile stays solid.
QImage RenderButtonTile(const QImage& picture, float opacity);

}  // namespace kestrelia
