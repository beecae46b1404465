#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

#include "linux/webcam/frame_mailbox.h"

namespace kestrelia {

// The overlay's window: a frameless, always-on-top tool window that has no
// task bar entry, never takes the focus and moves when dragged. It paints a
// dark frame and the newest camera picture into the preview rectangle.
class WebcamOverlayWindow final : public QWidget {
  public:
    WebcamOverlayWindow(QSize windowSize, QRect previewRect);

    // Any thread: a picture for the preview rectangle, shown at the next
    // paint. Returns at once; the window wakes up later to take it.
    void offerFrame(QImage frame);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void takeFrame();

    const QRect preview_;
    FrameMailbox mailbox_;            // written by the streaming thread
    QImage shown_;                    // user-interface thread
    std::optional<QPoint> dragGrab_;  // user-interface thread: the grabbed point, in the window
};

}  // namespace kestrelia
