#include "linux/x11/x11_grabber.h"

#include <algorithm>
#include <vector>

#include "linux/x11/cursor_blend.h"
#include "linux/x11/visible_area.h"
#include "linux/x11/x11_error_trap.h"
#include "linux/x11/x11_handles.h"
#include "linux/x11/x11_pointer_overlay.h"
#include "linux/x11/x11_screen_source.h"

namespace kestrelia {
namespace {

// The largest side an X drawable can have.
constexpr int32_t kMaxSidePixels = 32767;

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

void FillBlack(const BgrxCanvas& canvas, const ScreenRect& rect) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        std::fill_n(canvas.pixels + int64_t{y} * canvas.strideBytes + int64_t{rect.left} * 4,
                    int64_t{rect.right - rect.left} * 4, uint8_t{0});
    }
}

}  // namespace

struct X11Grabber::Session {
    // Declared first so that it is closed last, after everything that
    // still talks to the server on the way out.
    DisplayHandle display;
    Window root = 0;
    CaptureRegion region;
    std::unique_ptr<ScreenPixelSource> source;
    bool sharedMemory = false;
    std::unique_ptr<X11PointerOverlay> pointer;

    ScreenSize screen;
    bool screenResized = false;
    VisibleArea visible;
    // True when the source's pixels are the frame as they are: the whole
    // region on the screen, already BGRX. Otherwise frames are composed in
    // composed, where everything off the screen stays black; it is empty
    // while not needed, since at 3840x2160 it is another 33 MB.
    bool handOnSourcePixels = false;
    std::vector<uint8_t> composed;
    // Where the last pointer was drawn into composed; it may lie off the
    // screen, where no fetched pixels will cover it.
    ScreenRect lastPointerRect;

    BgrxCanvas composedCanvas() {
        return {composed.data(), region.width, region.height, region.width * 4};
    }

    void planForScreen(ScreenSize size) {
        screen = size;
        visible = VisiblePartOfRegion(region, size.width, size.height);
        handOnSourcePixels = CoversWholeRegion(visible, region) && IsBgrx(source->layout());
        if (handOnSourcePixels) {
            std::vector<uint8_t>().swap(composed);
        } else {
            composed.assign(size_t(region.width) * size_t(region.height) * 4, uint8_t{0});
        }
        lastPointerRect = {};
    }

    void handlePendingEvents() {
        XEvent event;
        while (XPending(display.get()) > 0) {
            XNextEvent(display.get(), &event);
            if (pointer && pointer->handleEvent(event)) {
                continue;
            }
            if (event.type == ConfigureNotify && event.xconfigure.window == root &&
                (event.xconfigure.width != screen.width ||
                 event.xconfigure.height != screen.height)) {
                screen = {event.xconfigure.width, event.xconfigure.height};
                screenResized = true;
            }
        }
    }

    BgrxCanvas composeFrame() {
        if (handOnSourcePixels) {
            return {source->pixels(), region.width, region.height, source->strideBytes()};
        }
        BgrxCanvas canvas = composedCanvas();
        FillBlack(canvas, lastPointerRect);
        if (!visible.empty()) {
            uint8_t* target = canvas.pixels + int64_t{visible.frameTop} * canvas.strideBytes +
                              int64_t{visible.frameLeft} * 4;
            ConvertToBgrx(source->pixels(), source->strideBytes(), source->layout(), visible.width,
                          visible.height, target, canvas.strideBytes);
        }
        return canvas;
    }
};

X11Grabber::X11Grabber(std::string displayName, X11GrabberOptions options)
    : displayName_(std::move(displayName)), options_(options) {}

X11Grabber::~X11Grabber() {
    close();
}

CaptureError X11Grabber::open(const CaptureRegion& region) {
    close();
    if (region.width <= 0 || region.height <= 0 || region.width > kMaxSidePixels ||
        region.height > kMaxSidePixels) {
        return CaptureError::DisplayUnavailable;
    }
    auto session = std::make_unique<Session>();
    session->display = OpenDisplay(displayName_);
    if (!session->display) {
        return CaptureError::DisplayUnavailable;
    }
    Display* display = session->display.get();
    const int screen = DefaultScreen(display);
    session->root = RootWindow(display, screen);
    session->region = region;
    if (DefaultVisual(display, screen)->c_class != TrueColor) {
        return CaptureError::DisplayUnavailable;
    }

    if (options_.useSharedMemory) {
        session->source = CreateSharedMemorySource(display, screen, region.width, region.height);
        session->sharedMemory = session->source != nullptr;
    }
    if (!session->source) {
        session->source = CreateGetImageSource(display, screen, region.width, region.height);
    }
    if (!session->source || !CanConvertToBgrx(session->source->layout())) {
        return CaptureError::DisplayUnavailable;
    }
    X11ErrorTrap trap(display);
    session->pointer = X11PointerOverlay::Create(display, session->root);
    // The screen can change size under a recording (RandR); the root
    // window's ConfigureNotify tells.
    XSelectInput(display, session->root, StructureNotifyMask);
    const auto rootSize = WindowSize(display, session->root);
    if (!rootSize || trap.syncAndCheckFailed()) {
        return CaptureError::DisplayUnavailable;
    }
    session->planForScreen({rootSize->first, rootSize->second});
    session_ = std::move(session);
    return CaptureError::Ok;
}

CaptureError X11Grabber::grab(FrameView& frame) {
    if (!session_) {
        return CaptureError::GrabFailed;
    }
    Session& session = *session_;
    X11ErrorTrap trap(session.display.get());
    if (session.screenResized) {
        session.screenResized = false;
        session.planForScreen(session.screen);
    }
    const VisibleArea& visible = session.visible;
    const bool fetched =
        visible.empty() ||
        session.source->fetch(visible.screenLeft, visible.screenTop, visible.width, visible.height);
    // Events that came with the reply: cursor changes for this frame, a
    // screen resize for the next one.
    session.handlePendingEvents();
    if (!fetched || trap.failed()) {
        return CaptureError::GrabFailed;
    }
    const BgrxCanvas canvas = session.composeFrame();
    const ScreenRect pointerRect =
        session.pointer ? session.pointer->drawInto(canvas, session.region) : ScreenRect{};
    if (!session.handOnSourcePixels) {
        session.lastPointerRect = pointerRect;
    }
    if (trap.failed()) {
        return CaptureError::GrabFailed;
    }
    frame = {canvas.pixels, canvas.width, canvas.height, canvas.strideBytes, RowOrder::TopDown};
    return CaptureError::Ok;
}

void X11Grabber::close() {
    session_.reset();
}

bool X11Grabber::usesSharedMemory() const {
    return session_ && session_->sharedMemory;
}

}  // namespace kestrelia
