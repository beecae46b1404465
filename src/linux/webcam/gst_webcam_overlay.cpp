#include "linux/webcam/gst_webcam_overlay.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/app/dpi_scale.h"
#include "core/webcam/webcam_placement.h"
#include "core/webcam/webcam_texts.h"
#include "linux/webcam/camera_source.h"
#include "linux/webcam/gst_runtime.h"
#include "linux/webcam/preview_pipeline.h"
#include "linux/webcam/webcam_overlay_window.h"

namespace kestrelia {

// What the starter and the pipeline's threads may reach of the overlay and
// its window. The user-interface thread cuts it before either goes, so a
// report or a picture on its way finds nobody rather than a freed object.
struct GstWebcamOverlay::Link {
    Link(GstWebcamOverlay* owner, WebcamOverlayWindow* window) : owner_(owner), window_(window) {}

    // Streaming thread.
    void offerFrame(QImage frame) {
        const std::lock_guard lock(mutex_);
        if (window_ != nullptr) {
            window_->offerFrame(std::move(frame));
        }
    }

    // Any thread: has report(owner) run on the user-interface thread. False
    // once cut; what report holds is then freed by the caller, off the lock.
    template <typename Report>
    bool report(const Report& report) {
        const std::lock_guard lock(mutex_);
        if (owner_ == nullptr) {
            return false;
        }
        GstWebcamOverlay* owner = owner_;
        QMetaObject::invokeMethod(
            owner, [owner, report]() mutable { report(*owner); }, Qt::QueuedConnection);
        return true;
    }

    // User-interface thread.
    void cut() {
        const std::lock_guard lock(mutex_);
        owner_ = nullptr;
        window_ = nullptr;
    }

  private:
    std::mutex mutex_;
    GstWebcamOverlay* owner_;      // guarded by mutex_
    WebcamOverlayWindow* window_;  // guarded by mutex_
};

// One run of the preview, from its start to its stop. Owned by the
// user-interface thread.
struct GstWebcamOverlay::Session {
    ~Session() {
        if (link) {
            link->cut();
        }
    }

    uint64_t number = 0;
    std::shared_ptr<Link> link;
    // In this order, so that the pipeline, whose threads feed the window,
    // has stopped before the window goes.
    std::unique_ptr<WebcamOverlayWindow> window;
    std::shared_ptr<PreviewPipeline> pipeline;  // once the camera plays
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
    if (shown_) {
        place(position);
        return WebcamStart::Running;
    }
    position_ = position;
    if (starting_) {
        return WebcamStart::Starting;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return WebcamStart::WindowFailed;
    }
    const WebcamOverlayGeometry geometry = OverlayOn(*screen, position);
    const QRect preview(geometry.preview.left, geometry.preview.top, geometry.preview.width,
                        geometry.preview.height);
    auto session = std::make_unique<Session>();
    session->number = ++sessionNumber_;
    session->window = std::make_unique<WebcamOverlayWindow>(
        QSize(geometry.window.width, geometry.window.height), preview);
    session->link = std::make_shared<Link>(this, session->window.get());
    // Pictures of the preview's size in device pixels stay sharp on a
    // high-DPI screen.
    const QSize frameSize = preview.size() * screen->devicePixelRatio();
    try {
        startInBackground(*session, frameSize);
    } catch (const std::system_error&) {
        return WebcamStart::CameraUnavailable;  // no thread to start it on
    }
    starting_ = std::move(session);
    return WebcamStart::Starting;
}

void GstWebcamOverlay::startInBackground(Session& session, QSize frameSize) {
    // Detached: a camera that hangs holds up neither the user-interface
    // thread nor the program's end. The thread reaches nothing but the link,
    // which it shares, and the pipeline it makes, which it tears down itself
    // unless the user-interface thread takes it.
    std::thread([link = session.link, number = session.number, frameSize, makeSource = makeSource_,
                 timeout = startTimeout_] {
        PreviewPipeline::Handlers handlers{
            [link](QImage frame) { link->offerFrame(std::move(frame)); },
            // Stopping is for the user-interface thread: the pipeline cannot
            // stop itself from one of its own threads.
            [link, number](std::string reason) {
                link->report([number, reason = std::move(reason)](GstWebcamOverlay& owner) {
                    owner.onEnded(number, reason);
                });
            },
        };
        std::unique_ptr<PreviewPipeline> pipeline;
        if (GstRunning()) {
            pipeline = PreviewPipeline::Build(makeSource(), frameSize, std::move(handlers));
        }
        std::shared_ptr<PreviewPipeline> playing;
        if (pipeline && pipeline->play(timeout)) {
            playing = std::move(pipeline);
        }
        pipeline.reset();  // one that failed to play goes here, off the user-interface thread
        link->report(
            [number, playing](GstWebcamOverlay& owner) { owner.onStarted(number, playing); });
    }).detach();
}

void GstWebcamOverlay::place(int32_t position) {
    position_ = position;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!shown_ || screen == nullptr) {
        return;  // a start under way shows at the corner asked for last
    }
    const CaptureRegion placed = OverlayOn(*screen, position).window;
    WebcamOverlayWindow& window = *shown_->window;
    window.move(placed.left, placed.top);
    window.show();
    window.raise();
}

void GstWebcamOverlay::stop() {
    starting_.reset();
    shown_.reset();
}

bool GstWebcamOverlay::isRunning() const {
    return starting_ != nullptr || shown_ != nullptr;
}

std::u16string_view GstWebcamOverlay::unavailableText() const {
    return kWebcamUnavailableTextLinux;
}

void GstWebcamOverlay::onStarted(uint64_t sessionNumber,
                                 std::shared_ptr<PreviewPipeline> pipeline) {
    if (!starting_ || starting_->number != sessionNumber) {
        return;  // given up meanwhile; a pipeline that played goes with this call
    }
    if (!pipeline) {
        end();
        return;
    }
    starting_->pipeline = std::move(pipeline);
    shown_ = std::move(starting_);
    place(position_);
    emit started();
}

void GstWebcamOverlay::onEnded(uint64_t sessionNumber, const std::string& reason) {
    const Session* session = shown_ ? shown_.get() : starting_.get();
    if (session == nullptr || session->number != sessionNumber) {
        return;  // about a session that was stopped meanwhile
    }
    std::fprintf(stderr, "kestrelia: webcam: %s\n", reason.c_str());
    end();
}

void GstWebcamOverlay::end() {
    stop();
    emit lost();
}

}  // namespace kestrelia
