#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string_view>

#include "capture/com_ptr.h"
#include "webcam/webcam_overlay_window.h"
#include "webcam/webcam_preview.h"

namespace kestrelia {

// The first camera's live picture in a small top-most window at a corner of
// the primary screen, through a DirectShow capture graph whose video
// renderer draws into the overlay. One per process, on the user-interface
// thread, whose COM apartment holds the graph.
class WebcamOverlay final : public WebcamPreview, private WebcamOverlayWindow::DpiListener {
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

  private:
    WebcamOverlay() = default;

    // Builds and runs the preview graph into the window; false when the
    // camera cannot be had, with whatever was made left for stop.
    bool openCamera();
    void onOverlayDpiChanged(int dpi, const RECT& suggested) override;

    WebcamOverlayWindow window_{*this};
    bool running_ = false;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> captureBuilder_;
    ComPtr<IBaseFilter> sourceFilter_;
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IVideoWindow> videoWindow_;
    int32_t position_ = 0;  // the corner of the last start or place
};

}  // namespace kestrelia
