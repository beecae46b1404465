#include "linux/portal/portal_grabber.h"

#include "linux/pipewire/pipewire_screen_stream.h"
#include "linux/portal/screencast_portal.h"

namespace kestrelia {

namespace {

// The first frame follows the portal's Start at once on an idle machine;
// a loaded one may take seconds.
constexpr int64_t kFirstFrameTimeoutMs = 20'000;

}  // namespace

PortalGrabber::PortalGrabber(RestoreTokenStore& tokens) : tokens_(tokens) {}

PortalGrabber::~PortalGrabber() {
    close();
}

CaptureError PortalGrabber::connect(StreamSize& size, const std::function<bool()>& stillWanted) {
    if (stream_ != nullptr) {
        size = size_;
        return CaptureError::Ok;
    }
    auto portal = std::make_unique<ScreenCastPortal>();
    const std::string savedToken = tokens_.loadRestoreToken();
    CaptureError started = portal->start(savedToken, stillWanted);
    if (started == CaptureError::PortalFailed && !savedToken.empty()) {
        // A portal that refuses an old token outright: ask the user instead.
        started = portal->start(std::string(), stillWanted);
    }
    if (started != CaptureError::Ok) {
        return started;
    }
    // A portal may hand out a new token with each session; the latest counts.
    if (!portal->restoreToken().empty() && portal->restoreToken() != savedToken) {
        tokens_.saveRestoreToken(portal->restoreToken());
    }

    auto frames = std::make_unique<NewestFrame>();
    auto stream = std::make_unique<PipeWireScreenStream>(*frames);
    if (stream->connect(portal->takePipeWireRemote(), portal->nodeId()) != CaptureError::Ok) {
        return CaptureError::PortalFailed;
    }
    const StreamSize first = frames->waitForFirst(kFirstFrameTimeoutMs);
    if (first.width <= 0 || first.height <= 0) {
        return CaptureError::PortalFailed;
    }
    portal_ = std::move(portal);
    frames_ = std::move(frames);
    stream_ = std::move(stream);
    size_ = first;
    size = first;
    return CaptureError::Ok;
}

CaptureError PortalGrabber::open(const CaptureRegion& region) {
    StreamSize ignored;
    if (const CaptureError connected = connect(ignored); connected != CaptureError::Ok) {
        return connected;
    }
    region_ = region;
    return CaptureError::Ok;
}

CaptureError PortalGrabber::grab(FrameView& frame) {
    frameDone();
    if (frames_ == nullptr) {
        return CaptureError::GrabFailed;
    }
    FrameView newest;
    PixelOrder order = PixelOrder::Bgrx;
    if (const CaptureError acquired = frames_->acquire(newest, order);
        acquired != CaptureError::Ok) {
        return acquired;
    }
    // A region wholly on a BGRx stream is handed out in place: the writer
    // converts it straight from the stream's buffer, which stays lent to
    // the slot until frameDone.
    if (order == PixelOrder::Bgrx) {
        if (const std::optional<FrameView> inPlace = RegionInPlace(newest, region_)) {
            frame = *inPlace;
            frameInUse_ = true;
            return CaptureError::Ok;
        }
    }
    frames_->release();
    const CaptureError taken = frames_->take(region_, pixels_);
    if (taken != CaptureError::Ok) {
        return taken;
    }
    frame = {pixels_.data(), region_.width, region_.height, region_.width * 4, RowOrder::TopDown};
    return CaptureError::Ok;
}

void PortalGrabber::frameDone() {
    if (frameInUse_) {
        frameInUse_ = false;
        frames_->release();
    }
}

void PortalGrabber::close() {
    frameDone();      // the stream's teardown waits for the slot's frame
    stream_.reset();  // stops the PipeWire thread before frames_ goes
    frames_.reset();
    portal_.reset();
    size_ = {};
}

}  // namespace kestrelia
