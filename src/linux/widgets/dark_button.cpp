#include "linux/widgets/dark_button.h"

#include <QPainter>

namespace kestrelia {

DarkButton::DarkButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
}

void DarkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, QColor::fromRgba(isDown() ? kPressedFaceRgb : kFaceRgb));
    // Like GDI's Rectangle inset by one: the frame's far edges sit one pixel
    // inside the right and bottom sides.
    painter.setPen(QColor::fromRgba(kFrameRgb));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -2, -2));
    painter.setPen(QColor::fromRgba(kTextRgb));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace kestrelia
