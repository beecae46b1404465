/*
 * Shows camera pictures in a small frameless window that can be dragged. Any thread hands a
 * picture to offerFrame, which leaves it in mailbox_ and, when put returns true, queues takeFrame.
 * takeFrame moves the newest picture into shown_ and repaints only the preview, which paintEvent
 * draws inside the frame colour. The three mouse handlers share dragGrab_: press sets it, move
 * uses it and release clears it.
 */
#include "linux/webcam/webcam_overlay_window.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "core/webcam/webcam_placement.h"
#include "linux/webcam/x11_taskbar_hint.h"

namespace kestrelia {

WebcamOverlayWindow::WebcamOverlayWindow(QSize windowSize, QRect previewRect)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      preview_(previewRect) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Every pixel is painted each time: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(windowSize);
    // Qt would name it after the program, like the control window.
    setWindowTitle(QStringLiteral("Kestrelia webcam"));
    SkipTaskbarAndPager(*this);
}

void WebcamOverlayWindow::offerFrame(QImage frame) {
    if (mailbox_.put(std::move(frame))) {
        // Queued, so takeFrame runs on the thread that owns the window rather than on the caller's
        // thread.
        QMetaObject::invokeMethod(this, &WebcamOverlayWindow::takeFrame, Qt::QueuedConnection);
    }
}

void WebcamOverlayWindow::takeFrame() {
    QImage newest = mailbox_.take();
    // An empty take means there is no new picture, so the last one stays up.
    if (!newest.isNull()) {
        shown_ = std::move(newest);
        update(preview_);
    }
}

void WebcamOverlayWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(static_cast<QRgb>(kWebcamFrameRgb)));
    if (shown_.isNull()) {
        painter.fillRect(preview_, Qt::black);  // until the camera's first picture
    } else {
        // Pictures come at the preview's size in device pixels, bars included.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(preview_, shown_);
    }
}

void WebcamOverlayWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragGrab_ = event->position().toPoint();
    }
}

void WebcamOverlayWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragGrab_ && (event->buttons() & Qt::LeftButton)) {
        // Keeps the grabbed point under the pointer: with the pointer at 500,300 on the screen and
        // the grab at 20,10, the window's corner goes to 480,290.
        move(event->globalPosition().toPoint() - *dragGrab_);
    }
}

void WebcamOverlayWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragGrab_.reset();
    }
}

}  // namespace kestrelia
