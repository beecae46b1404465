#include "app/button_tile_renderer.h"

#include <QPainter>
#include <QPainterPath>

#include "app/button_tile.h"

namespace kestrelia {

QImage RenderButtonTile(const QImage& picture, float opacity) {
    QImage canvas(kButtonCanvasSize, kButtonCanvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, kButtonCanvasSize, kButtonCanvasSize), kButtonTileCornerRadius,
                        kButtonTileCornerRadius);
    painter.fillPath(tile, QColor::fromRgba(kButtonTileArgb));

    const PictureRect place = FitPictureInTile(picture.width(), picture.height());
    if (place.width > 0 && place.height > 0) {
        painter.setOpacity(opacity);
        painter.drawImage(QRect(place.x, place.y, place.width, place.height), picture);
    }
    return canvas;
}

}  // namespace kestrelia
