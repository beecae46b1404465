#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/webcam/webcam_preview.h"
#include "win32/capture/com_ptr.h"
#include "win32/webcam/graph_events.h"
#include "win32/webcam/webcam_overlay_window.h"

namespace kestrelia {

// The first camera's live picture in a small top-most window at a corner of
// the primary screen, through a DirectShow capture graph whose video
// renderer draws into the overlay. One per process, on the user-interface
// thread, whose COM apartment holds the graph. The graph tells the overlay's
// window of its events; a camera unplugged or failing stops the preview.
class WebcamOverlay final : public WebcamPreview, private WebcamOverlayWindow::Listener {
  public:
    static WebcamOverlay& instance();
    ~WebcamOverlay() override;

    WebcamOverlay(const WebcamOverlay&) = delete;
    WebcamOverlay& operator=(const WebcamOverlay&) = delete;

    WebcamStart start(int32_t position) override;
    void place(int32_t position) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    std::u16string_view unavailableText() const override;

    // Runs once the preview has stopped by itself (its camera was unplugged
    // or failed), inside the overlay window's procedure: it should post
    // rather than show a box.
    void setLostHandler(std::function<void()> onLost) { onLost_ = std::move(onLost); }

  private:
    WebcamOverlay() = default;

    // Builds and runs the preview graph into the window; false when the
    // camera cannot be had, with whatever was made left for stop.
    bool openCamera();
    void onOverlayDpiChanged(int dpi, const RECT& suggested) override;
    void onGraphEvent() override;

    WebcamOverlayWindow window_{*this};
    bool running_ = false;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> captureBuilder_;
    ComPtr<IBaseFilter> sourceFilter_;
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IVideoWindow> videoWindow_;
    GraphEventWatch graphEvents_;
    std::function<void()> onLost_;
    int32_t position_ = 0;  // the corner of the last start or place
};

}  // namespace kestrelia
