#pragma once

#include <windows.h>

namespace kestrelia {

inline constexpr wchar_t kWebcamOverlayClassName[] = L"WebcamOverlayWnd";
// Posted to the overlay by the preview graph whenever it queues an event.
inline constexpr UINT kWebcamGraphEventMessage = WM_APP + 1;

// The frame the camera's picture is shown in: a borderless, top-most tool
// window without owner or taskbar button, in the webcam frame colour, that
// the user drags by any point since it has no caption to hold.
class WebcamOverlayWindow {
  public:
    // What the window's messages are handed to.
    class Listener {
      public:
        // Decides where the window goes when it lands on a monitor of another
        // DPI, and rescales the picture inside it.
        virtual void onOverlayDpiChanged(int dpi, const RECT& suggested) = 0;
        // The preview graph has queued events (kWebcamGraphEventMessage).
        // The window may be destroyed meanwhile.
        virtual void onGraphEvent() = 0;

      protected:
        ~Listener() = default;
    };

    explicit WebcamOverlayWindow(Listener& listener) : listener_(listener) {}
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

    Listener& listener_;
    HWND window_ = nullptr;
};

}  // namespace kestrelia
