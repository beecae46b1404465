#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

#include "core/capture/capture_region.h"

class QScreen;

namespace kestrelia {

// Screen pixels of a point of a widget that covers the screen whose
// geometry (device-independent) and pixel ratio are given. Qt scales about
// each screen's top-left corner, which keeps its place in both systems.
ScreenPoint PhysicalScreenPoint(QPoint localPoint, const QRect& screenGeometry,
                                qreal devicePixelRatio);

// A frameless, top-most, half-transparent black cover over one screen: the
// user drags a rectangle, shown with a red outline and its size in yellow.
// Releasing the button ends the selection; Escape or any other close ends it
// with nothing.
class RegionSelector final : public QWidget {
  public:
    explicit RegionSelector(QScreen& screen);

    // The dragged rectangle in screen pixels once the button was released.
    const std::optional<ScreenRect>& selection() const { return selection_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ScreenRect draggedRect() const;

    QRect screenGeometry_;
    qreal devicePixelRatio_;
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint dragCurrent_;
    std::optional<ScreenRect> selection_;
};

// Shows a selector over screen and waits in a nested event loop until it
// closes; the selection, or nothing when it was cancelled.
std::optional<ScreenRect> RunRegionSelector(QScreen& screen);

}  // namespace kestrelia
