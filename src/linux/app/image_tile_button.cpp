/*
 * A square picture button whose widget mask is a rounded rectangle, so painting and clicks outside
 * the corners are cut away. setPicture stores the pixmap and schedules a repaint, and paintEvent
 * draws it, shifted down and right by one pixel while the button is pressed.
 */
#include "linux/app/image_tile_button.h"

#include <QBitmap>
#include <QPainter>

namespace kestrelia {

namespace {

QBitmap RoundedMask(int sizePx, int cornerRadiusPx) {
    QBitmap mask(sizePx, sizePx);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRect(0, 0, sizePx, sizePx), cornerRadiusPx, cornerRadiusPx);
    return mask;
}

}  // namespace

ImageTileButton::ImageTileButton(int sizePx, int cornerRadiusPx, QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(sizePx, sizePx);
    setMask(RoundedMask(sizePx, cornerRadiusPx));
    // Tab focus only, so clicking the button does not take keyboard focus.
    setFocusPolicy(Qt::TabFocus);
}

void ImageTileButton::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void ImageTileButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A pressed button's picture sinks by a pixel, as a flat Windows button's does.
    const int offset = isDown() ? 1 : 0;
    if (!picture_.isNull()) {
        painter.drawPixmap(offset, offset, picture_);
    }
}

}  // namespace kestrelia
