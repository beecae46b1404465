#include "webcam/gst_webcam_overlay.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <utility>

#include "app/dpi_scale.h"
#include "webcam/camera_source.h"
#include "webcam/gst_runtime.h"
#include "webcam/preview_pipeline.h"
#include "webcam/webcam_overlay_window.h"
#include "webcam/webcam_placement.h"
#include "webcam/webcam_texts.h"

namespace kestrelia {

// One run of the preview, from a successful start to its stop.
struct GstWebcamOverlay::Session {
    // In this order, so that the pipeline, whose threads feed the window,
    // has stopped before the window goes.
    std::unique_ptr<WebcamOverlayWindow> window;
    std::unique_ptr<PreviewPipeline> pipeline;
};

namespace {

// Qt's logical pixels are 96-DPI pixels: the overlay keeps its designed
// sizes, and Qt scales them on a high-DPI screen.
WebcamOverlayGeometry OverlayOn(const QScreen& screen, int32_t position) {
    const QRect area = screen.geometry();
    WebcamOverlayGeometry geometry =
        WebcamOverlayAt(position, area.width(), area.height(), kBaseDpi);
    geometry.window.left += area.left();
    geometry.window.top += area.top();
    return geometry;
}

}  // namespace

GstWebcamOverlay::GstWebcamOverlay(SourceMaker makeSource, std::chrono::milliseconds startTimeout)
    : makeSource_(std::move(makeSource)), startTimeout_(startTimeout) {}

GstWebcamOverlay::~GstWebcamOverlay() {
    stop();
}

GstWebcamOverlay::SourceMaker GstWebcamOverlay::DefaultSource() {
    return [] { return MakeCameraSource(); };
}

WebcamStart GstWebcamOverlay::start(int32_t position) {
    if (session_) {
        place(position);
        return WebcamStart::Running;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return WebcamStart::WindowFailed;
    }
    if (!GstRunning()) {
        return WebcamStart::CameraUnavailable;
    }
    const WebcamOverlayGeometry geometry = OverlayOn(*screen, position);
    const QRect preview(geometry.preview.left, geometry.preview.top, geometry.preview.width,
                        geometry.preview.height);
    auto session = std::make_unique<Session>();
    session->window = std::make_unique<WebcamOverlayWindow>(
        QSize(geometry.window.width, geometry.window.height), preview);

    const uint64_t number = ++sessionNumber_;
    WebcamOverlayWindow* window = session->window.get();
    PreviewPipeline::Handlers handlers{
        [window](QImage frame) { window->offerFrame(std::move(frame)); },
        // Stopping is for this thread: the pipeline cannot stop itself from
        // one of its own threads.
        [this, number](std::string reason) {
            QMetaObject::invokeMethod(
                this, [this, number, reason = std::move(reason)] { onEnded(number, reason); },
                Qt::QueuedConnection);
        },
    };
    // Pictures of the preview's size in device pixels stay sharp on a
    // high-DPI screen.
    const QSize frameSize = preview.size() * screen->devicePixelRatio();
    session->pipeline = PreviewPipeline::Build(makeSource_(), frameSize, std::move(handlers));
    if (!session->pipeline || !session->pipeline->play(startTimeout_)) {
        return WebcamStart::CameraUnavailable;  // the session goes, its window never shown
    }
    session_ = std::move(session);
    place(position);
    return WebcamStart::Running;
}

void GstWebcamOverlay::place(int32_t position) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!session_ || screen == nullptr) {
        return;
    }
    const CaptureRegion placed = OverlayOn(*screen, position).window;
    WebcamOverlayWindow& window = *session_->window;
    window.move(placed.left, placed.top);
    window.show();
    window.raise();
}

void GstWebcamOverlay::stop() {
    session_.reset();
}

bool GstWebcamOverlay::isRunning() const {
    return session_ != nullptr;
}

std::u16string_view GstWebcamOverlay::unavailableText() const {
    return kWebcamUnavailableTextLinux;
}

void GstWebcamOverlay::onEnded(uint64_t sessionNumber, const std::string& reason) {
    if (!session_ || sessionNumber != sessionNumber_) {
        return;  // about a session that was stopped meanwhile
    }
    std::fprintf(stderr, "kestrelia: webcam: %s\n", reason.c_str());
    stop();
    emit lost();
}

}  // namespace kestrelia
