#pragma once

#include <windows.h>

namespace kestrelia {

inline constexpr wchar_t kWebcamOverlayClassName[] = L"WebcamOverlayWnd";

// The frame the camera's picture is shown in: a borderless, top-most tool
// window without owner or taskbar button, in the webcam frame colour, that
// the user drags by any point since it has no caption to hold.
class WebcamOverlayWindow {
  public:
    // Decides where the window goes when it lands on a monitor of another
    // DPI, and rescales the picture inside it.
    class DpiListener {
      public:
        virtual void onOverlayDpiChanged(int dpi, const RECT& suggested) = 0;

      protected:
        ~DpiListener() = default;
    };

    explicit WebcamOverlayWindow(DpiListener& listener) : listener_(listener) {}
    ~WebcamOverlayWindow() { destroy(); }

    WebcamOverlayWindow(const WebcamOverlayWindow&) = delete;
    WebcamOverlayWindow& operator=(const WebcamOverlayWindow&) = delete;

    // Registers the window class on first use and shows the window at the
    // screen's origin in its 96-DPI size; false when it cannot be made.
    bool create();
    // Safe when there is no window.
    void destroy();
    HWND handle() const { return window_; }

  private:
    // At most once per process; false while it has not worked.
    static bool registerClass();
    static LRESULT CALLBACK s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void eraseBackground(HDC dc) const;

    DpiListener& listener_;
    HWND window_ = nullptr;
};

}  // namespace kestrelia
