#include "win32/webcam/webcam_overlay.h"

#include <utility>

#include "core/webcam/webcam_placement.h"
#include "core/webcam/webcam_texts.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {
namespace {

// The out-parameter of a COM call that fills `pointer`, dropping what it held.
template <class Interface>
void** Receive(ComPtr<Interface>& pointer) {
    return reinterpret_cast<void**>(pointer.ReleaseAndGetAddressOf());
}

void SetPreviewRect(IVideoWindow* videoWindow, const CaptureRegion& preview) {
    videoWindow->SetWindowPosition(preview.left, preview.top, preview.width, preview.height);
}

// The first video input device, bound to its source filter; none when there
// is no camera or it cannot be bound.
ComPtr<IBaseFilter> FirstCamera() {
    ComPtr<IEnumMoniker> devices;
    {
        ComPtr<ICreateDevEnum> deviceEnumerator;
        if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICreateDevEnum, Receive(deviceEnumerator)))) {
            return nullptr;
        }
        // S_FALSE, with no enumerator, is an empty category: no camera.
        if (deviceEnumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory,
                                                    devices.GetAddressOf(), 0) != S_OK ||
            !devices) {
            return nullptr;
        }
    }
    ComPtr<IMoniker> first;
    if (devices->Next(1, first.GetAddressOf(), nullptr) != S_OK || !first) {
        return nullptr;
    }
    devices.Reset();
    ComPtr<IBaseFilter> source;
    first->BindToObject(nullptr, nullptr, IID_IBaseFilter, Receive(source));
    return source;
}

}  // namespace

WebcamOverlay& WebcamOverlay::instance() {
    static WebcamOverlay overlay;
    return overlay;
}

WebcamOverlay::~WebcamOverlay() {
    stop();
}

WebcamStart WebcamOverlay::start(int32_t position) {
    if (running_) {
        place(position);
        return WebcamStart::Running;
    }
    // The graph needs a single-threaded apartment; the program's own
    // initialisation usually made it already, and it stays for the process.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!window_.create()) {
        return WebcamStart::WindowFailed;
    }
    if (!openCamera()) {
        stop();
        return WebcamStart::CameraUnavailable;
    }
    place(position);
    running_ = true;
    return WebcamStart::Running;
}

bool WebcamOverlay::openCamera() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                Receive(graph_))) ||
        FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICaptureGraphBuilder2, Receive(captureBuilder_)))) {
        return false;
    }
    captureBuilder_->SetFiltergraph(graph_.Get());

    sourceFilter_ = FirstCamera();
    if (!sourceFilter_) {
        return false;
    }
    graph_->AddFilter(sourceFilter_.Get(), L"Webcam");
    // Without a sink the builder adds the default video renderer. Cameras
    // without a preview pin are rendered from their capture pin.
    if (FAILED(captureBuilder_->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                             sourceFilter_.Get(), nullptr, nullptr)) &&
        FAILED(captureBuilder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                             sourceFilter_.Get(), nullptr, nullptr))) {
        return false;
    }

    if (FAILED(graph_->QueryInterface(IID_IVideoWindow, Receive(videoWindow_)))) {
        return false;
    }
    // Only looks: a renderer that refuses them still shows the picture somewhere.
    videoWindow_->put_Owner(reinterpret_cast<OAHWND>(window_.handle()));
    videoWindow_->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE);
    SetPreviewRect(videoWindow_.Get(), kWebcamPreviewRect);

    if (FAILED(graph_->QueryInterface(IID_IMediaControl, Receive(mediaControl_)))) {
        return false;
    }
    // Without its events the preview still shows; only an unplugged camera
    // would then go unnoticed.
    graphEvents_.watch(graph_.Get(), window_.handle(), kWebcamGraphEventMessage);
    mediaControl_->Run();  // a graph that does not run yet may still start later
    return true;
}

void WebcamOverlay::place(int32_t position) {
    HWND window = window_.handle();
    if (window == nullptr) {
        return;
    }
    position_ = position;
    const WebcamOverlayGeometry at =
        WebcamOverlayAt(position, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                        PrimaryMonitorDpi());
    SetWindowPos(window, HWND_TOPMOST, at.window.left, at.window.top, at.window.width,
                 at.window.height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (videoWindow_) {
        SetPreviewRect(videoWindow_.Get(), at.preview);
    }
}

void WebcamOverlay::stop() {
    graphEvents_.stop();
    if (mediaControl_) {
        mediaControl_->Stop();
        mediaControl_.Reset();
    }
    if (videoWindow_) {
        // The renderer's window must leave ours before ours goes away.
        videoWindow_->put_Visible(OAFALSE);
        videoWindow_->put_Owner(0);
        videoWindow_.Reset();
    }
    sourceFilter_.Reset();
    captureBuilder_.Reset();
    graph_.Reset();
    window_.destroy();
    running_ = false;
}

std::u16string_view WebcamOverlay::unavailableText() const {
    return kWebcamUnavailableTextWindows;
}

void WebcamOverlay::onGraphEvent() {
    if (!graphEvents_.takeEnding()) {
        return;
    }
    stop();
    if (onLost_) {
        onLost_();
    }
}

void WebcamOverlay::onOverlayDpiChanged(int dpi, const RECT& suggested) {
    HWND window = window_.handle();
    // On the primary screen the overlay belongs in its corner, sized for the
    // new scale; the system's suggestion would keep only its top-left.
    if (MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) ==
        MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY)) {
        place(position_);
        return;
    }
    // Dragged onto another monitor: it stays where the user put it.
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (videoWindow_) {
        SetPreviewRect(videoWindow_.Get(), WebcamOverlayAt(position_, 0, 0, dpi).preview);
    }
}

}  // namespace kestrelia
