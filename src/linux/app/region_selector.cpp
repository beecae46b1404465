/*
 * Lets the user drag a rectangle over one screen and reports it in physical pixels.
 * RunRegionSelector builds a RegionSelector, shows it full screen and spins a nested QEventLoop
 * that LoopEndingOnClose quits on any Close event. A left press starts a drag in widget
 * coordinates, and each move repaints the red outline and the size label. The release converts the
 * normalised corners with PhysicalScreenPoint, stores the selection and closes; Escape clears it
 * and closes.
 */
#include "linux/app/region_selector.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

#include "linux/widgets/qt_text.h"
#include "linux/widgets/ui_fonts.h"

namespace kestrelia {

namespace {

// The whole window, outline and label included, is drawn at this opacity.
constexpr qreal kOverlayOpacity = 0.5;
constexpr int kOutlineWidthPx = 2;
constexpr int kLabelInsetPx = 5;

// Ends a nested loop when the watched window closes, whoever closes it.
class LoopEndingOnClose final : public QObject {
  public:
    explicit LoopEndingOnClose(QEventLoop& loop) : loop_(loop) {}

    // Returns false so the Close event still reaches the widget; the filter only watches for it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            loop_.quit();
        }
        return false;
    }

  private:
    QEventLoop& loop_;
};

// The offset is scaled and rounded to the nearest pixel, then added to the unscaled origin: origin
// 1920, offset 101, ratio 1.5 gives 1920 + lround(151.5) = 2072.
int32_t ToPixels(int origin, int offset, qreal ratio) {
    return origin + static_cast<int32_t>(std::lround(offset * ratio));
}

}  // namespace

ScreenPoint PhysicalScreenPoint(QPoint localPoint, const QRect& screenGeometry,
                                qreal devicePixelRatio) {
    // Each axis is mapped on its own with the same ratio.
    return {ToPixels(screenGeometry.x(), localPoint.x(), devicePixelRatio),
            ToPixels(screenGeometry.y(), localPoint.y(), devicePixelRatio)};
}

RegionSelector::RegionSelector(QScreen& screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenGeometry_(screen.geometry()),
      devicePixelRatio_(screen.devicePixelRatio()) {
    setWindowTitle(QStringLiteral("Select Region"));
    setScreen(&screen);
    setGeometry(screenGeometry_);
    setWindowOpacity(kOverlayOpacity);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The black palette is filled before each paint, so the cover shows even when paintEvent draws
    // nothing.
    setAutoFillBackground(true);
}

ScreenRect RegionSelector::draggedRect() const {
    return NormaliseDrag({dragStart_.x(), dragStart_.y()}, {dragCurrent_.x(), dragCurrent_.y()});
}

void RegionSelector::paintEvent(QPaintEvent*) {
    // Without a drag in progress only the filled background is shown.
    if (!dragging_) {
        return;
    }
    QPainter painter(this);
    const ScreenRect rect = draggedRect();
    painter.setPen(QPen(Qt::red, kOutlineWidthPx));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom)));
    painter.setPen(Qt::yellow);
    painter.setFont(UiQFont(UiFont::Normal));
    // The label counts screen pixels, the unit of the recording.
    const ScreenPoint start =
        PhysicalScreenPoint(QPoint(rect.left, rect.top), screenGeometry_, devicePixelRatio_);
    const ScreenPoint end =
        PhysicalScreenPoint(QPoint(rect.right, rect.bottom), screenGeometry_, devicePixelRatio_);
    const QString label = ToQString(SelectionSizeLabel({start.x, start.y, end.x, end.y}));
    painter.drawText(QRect(rect.left + kLabelInsetPx, rect.top + kLabelInsetPx, width(), height()),
                     Qt::AlignLeft | Qt::AlignTop, label);
}

void RegionSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Both ends start at the press point, so a click without motion gives a drag whose corners are
    // equal.
    dragStart_ = dragCurrent_ = event->position().toPoint();
    dragging_ = true;
    update();
}

void RegionSelector::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        dragCurrent_ = event->position().toPoint();
        update();
    }
}

void RegionSelector::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release during a drag ends it; other buttons, and releases without a press, are
    // ignored.
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    dragCurrent_ = event->position().toPoint();
    // Cleared before close so no later paint draws the outline.
    dragging_ = false;
    const ScreenRect rect = draggedRect();
    const ScreenPoint start =
        PhysicalScreenPoint(QPoint(rect.left, rect.top), screenGeometry_, devicePixelRatio_);
    const ScreenPoint end =
        PhysicalScreenPoint(QPoint(rect.right, rect.bottom), screenGeometry_, devicePixelRatio_);
    selection_ = ScreenRect{start.x, start.y, end.x, end.y};
    // close sends the Close event that ends RunRegionSelector's loop.
    close();
}

void RegionSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // An empty selection is what RunRegionSelector returns as cancelled.
        selection_.reset();
        close();
        return;
    }
    // Other keys go to the base class as usual.
    QWidget::keyPressEvent(event);
}

std::optional<ScreenRect> RunRegionSelector(QScreen& screen) {
    RegionSelector selector(screen);
    QEventLoop loop;
    LoopEndingOnClose endOnClose(loop);
    // The filter is installed before the window is shown, so no Close event can slip past it.
    selector.installEventFilter(&endOnClose);
    selector.showFullScreen();
    selector.raise();
    // Raising and activating give the cover keyboard focus, so Escape reaches keyPressEvent.
    selector.activateWindow();
    // Blocks here while still dispatching events until the filter quits the loop.
    loop.exec();
    // The selector is still alive on the stack, so its selection can be read after the loop.
    return selector.selection();
}

}  // namespace kestrelia
