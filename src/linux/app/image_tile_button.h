#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace kestrelia {

// One of the control window's square picture buttons, cut to a rounded
// shape. An empty picture leaves the button blank.
class ImageTileButton final : public QAbstractButton {
  public:
    ImageTileButton(int sizePx, int cornerRadiusPx, QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

}  // namespace kestrelia
