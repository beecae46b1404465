/*
 * Draws one button tile: a rounded background filled with kButtonTileArgb on a transparent square,
 * then the picture placed by FitPictureInTile and drawn over it at the given opacity.
 */
#include "linux/app/button_tile_renderer.h"

#include <QPainter>
#include <QPainterPath>

#include "core/app/button_tile.h"

namespace kestrelia {

QImage RenderButtonTile(const QImage& picture, float opacity, int tileSizePx) {
    const TileGeometry geometry = ButtonTileGeometry(tileSizePx);
    QImage canvas(tileSizePx, tileSizePx, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, tileSizePx, tileSizePx), geometry.cornerRadiusPx,
                        geometry.cornerRadiusPx);
    painter.fillPath(tile, QColor::fromRgba(kButtonTileArgb));

    const PictureRect place = FitPictureInTile(picture.width(), picture.height(), tileSizePx);
    // When FitPictureInTile yields no area, only the bare tile is drawn.
    if (place.width > 0 && place.height > 0) {
        // Opacity is set only after the tile is filled, so only the picture fades.
        painter.setOpacity(opacity);
        painter.drawImage(QRect(place.x, place.y, place.width, place.height), picture);
    }
    return canvas;
}

}  // namespace kestrelia
