/*
 * Creates and runs the overlay's borderless window: each message goes through a static procedure
 * to the object that made it, which paints the frame colour and hands DPI changes and graph events
 * to its listener. The object's pointer travels in the creation parameters, sits in the window's
 * user data from WM_NCCREATE and is cleared at WM_NCDESTROY.
 */
#include "win32/webcam/webcam_overlay_window.h"

#include "core/webcam/webcam_placement.h"
#include "win32/widgets/gdi_resources.h"

namespace kestrelia {

bool WebcamOverlayWindow::registerClass() {
    // Stays false after a failed registration, so the next call tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = s_WndProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Owned by the class for the rest of the process.
        windowClass.hbrBackground = CreateSolidBrush(ToColorRef(kWebcamFrameRgb));
        windowClass.lpszClassName = kWebcamOverlayClassName;
        registered = RegisterClassExW(&windowClass) != 0;
    }
    return registered;
}

bool WebcamOverlayWindow::create() {
    if (window_ != nullptr) {
        return true;
    }
    // Its result goes unchecked: without the class CreateWindowExW fails, and the return reports
    // that.
    registerClass();
    // Passing this lets s_WndProc bind the object at WM_NCCREATE, before CreateWindowExW has
    // returned.
    window_ =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWebcamOverlayClassName, L"",
                        WS_POPUP | WS_VISIBLE, 0, 0, kWebcamOverlayWidth, kWebcamOverlayHeight,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
}

void WebcamOverlayWindow::destroy() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

LRESULT CALLBACK WebcamOverlayWindow::s_WndProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    WebcamOverlayWindow* self;
    if (message == WM_NCCREATE) {
        self = static_cast<WebcamOverlayWindow*>(
            reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here rather than from CreateWindowExW's result, since creation messages already
        // reach handleMessage.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<WebcamOverlayWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    // Messages that arrive before WM_NCCREATE, or after WM_NCDESTROY, find no pointer and get
    // default handling.
    return self != nullptr ? self->handleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT WebcamOverlayWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Copied first because WM_NCDESTROY clears window_ while DefWindowProcW below still needs the
    // handle.
    HWND window = window_;
    switch (message) {
        case WM_ERASEBKGND:
            eraseBackground(reinterpret_cast<HDC>(wParam));
            // Nonzero tells the system the background is erased.
            return 1;
        case WM_NCHITTEST:
            // The whole window reports itself as caption, so a drag anywhere moves it.
            return HTCAPTION;
        case WM_DPICHANGED:
            // The low word of wParam is the new DPI; lParam points to the suggested window
            // rectangle.
            listener_.onOverlayDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case kWebcamGraphEventMessage:
            listener_.onGraphEvent();
            return 0;
        case WM_NCDESTROY:
            // Gone however it went, so that destroy never meets a stale handle.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WebcamOverlayWindow::eraseBackground(HDC dc) const {
    RECT client;
    GetClientRect(window_, &client);
    const BrushPtr frame(CreateSolidBrush(ToColorRef(kWebcamFrameRgb)));
    FillRect(dc, &client, frame.get());
}

}  // namespace kestrelia
