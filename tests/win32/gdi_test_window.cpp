/*
 * Shows a known pattern in a single top-most popup window and waits until the screen shows it, so
 * that captured pixels can be checked against colourAt. show fills pixels_ from PatternPixel,
 * moves and raises the window, then polls screen pixels; paint copies pixels_ to the window on
 * WM_PAINT. WindowProcedure finds the object through GWLP_USERDATA, stored at WM_NCCREATE from the
 * pointer passed to CreateWindowExW. The window's messages are handled only while this thread
 * pumps them, as show, setCursor and PumpMessages do.
 */
#include "gdi_test_window.h"

#include <array>

namespace kestrelia::test_support {

namespace {

constexpr wchar_t kClassName[] = L"KestreliaGdiTestWindow";

// GetPixel gives 0x00BBGGRR; repacked as 0x00RRGGBB to compare with PatternPixel.
uint32_t ScreenColour(HDC screen, int32_t x, int32_t y) {
    const COLORREF colour = GetPixel(screen, x, y);
    return (uint32_t{GetRValue(colour)} << 16) | (uint32_t{GetGValue(colour)} << 8) |
           GetBValue(colour);
}

// Only the primary screen's bounds; waitUntilOnScreen skips probes outside them.
bool OnScreen(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < GetSystemMetrics(SM_CXSCREEN) &&
           y < GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace

uint32_t PatternPixel(int32_t x, int32_t y, uint8_t pictureNumber) {
    // Red is (7x + y) & 0xff, so (1, 2) gives 9; blue ranges 16 to 215, and for picture 1 at (0,
    // 0) it is 16 + 53 = 69.
    const uint32_t red = static_cast<uint32_t>(x * 7 + y) & 0xff;
    const uint32_t green = static_cast<uint32_t>(y * 5 + x / 64) & 0xff;
    const uint32_t blue =
        16u +
        ((static_cast<uint32_t>(pictureNumber) * 53u + static_cast<uint32_t>(x / 32 + y / 32)) %
         200u);
    return (red << 16) | (green << 8) | blue;
}

GdiTestWindow& GdiTestWindow::Shared() {
    // Created on the first call only; the function-local static makes that first call thread-safe.
    static GdiTestWindow* const window = new GdiTestWindow();
    return *window;
}

GdiTestWindow::GdiTestWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    // Passes this for WM_NCCREATE to store; the window starts 16 x 16 at the origin and stays
    // hidden until show.
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 16,
                              16, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

bool GdiTestWindow::show(const CaptureRegion& screenArea, uint8_t pictureNumber) {
    if (window_ == nullptr) {
        return false;
    }
    area_ = screenArea;
    pictureNumber_ = pictureNumber;
    // Row-major, top row first, width times height; a zero width or height leaves it empty, and
    // paint then draws nothing.
    pixels_.resize(static_cast<size_t>(area_.width) * static_cast<size_t>(area_.height));
    for (int32_t y = 0; y < area_.height; ++y) {
        for (int32_t x = 0; x < area_.width; ++x) {
            pixels_[static_cast<size_t>(y) * area_.width + x] = PatternPixel(x, y, pictureNumber_);
        }
    }
    // SWP_SHOWWINDOW makes the window visible on the first show as well as moving and sizing it.
    SetWindowPos(window_, HWND_TOPMOST, area_.left, area_.top, area_.width, area_.height,
                 SWP_SHOWWINDOW);
    SetForegroundWindow(window_);
    // Repaints even when the area is unchanged, so a new picture number shows; UpdateWindow sends
    // WM_PAINT at once.
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    return waitUntilOnScreen();
}

void GdiTestWindow::setCursor(HCURSOR cursor) {
    cursor_ = cursor;
    // Changes the cursor now; WM_SETCURSOR keeps it through later pointer moves over the window.
    SetCursor(cursor);
    PumpMessages();
}

bool GdiTestWindow::waitUntilOnScreen() {
    // The four corner pixels and one inner point, so a window that is misplaced or only partly
    // painted fails some probe.
    const std::array<POINT, 5> probes = {{
        {0, 0},
        {area_.width - 1, 0},
        {0, area_.height - 1},
        {area_.width - 1, area_.height - 1},
        {area_.width / 2, area_.height / 3},
    }};
    // Generous: under Wine on a loaded machine a window may take many
    // seconds to reach the screen.
    constexpr ULONGLONG kWaitMs = 60'000;
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    HDC screen = GetDC(nullptr);
    bool shown = false;
    // Messages are pumped every round so the window can process WM_PAINT while the loop waits.
    while (!shown && GetTickCount64() < deadline) {
        PumpMessages();
        shown = true;
        for (const POINT& probe : probes) {
            const int32_t x = area_.left + probe.x;
            const int32_t y = area_.top + probe.y;
            // A probe off the screen counts as matching, so a window wholly off the screen counts
            // as shown on the first round.
            if (OnScreen(x, y) && ScreenColour(screen, x, y) != colourAt(x, y)) {
                shown = false;
            }
        }
        if (!shown) {
            Sleep(10);
        }
    }
    ReleaseDC(nullptr, screen);
    return shown;
}

bool GdiTestWindow::covers(int32_t screenX, int32_t screenY) const {
    return screenX >= area_.left && screenX < area_.left + area_.width && screenY >= area_.top &&
           screenY < area_.top + area_.height;
}

// Does not check covers: for a point outside the window it returns the pattern continued past the
// edge.
uint32_t GdiTestWindow::colourAt(int32_t screenX, int32_t screenY) const {
    return PatternPixel(screenX - area_.left, screenY - area_.top, pictureNumber_);
}

void GdiTestWindow::paint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area_.width;
    info.bmiHeader.biHeight = -area_.height;  // top-down, like pixels_
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Empty before the first show, when area_ has no size yet.
    if (!pixels_.empty()) {
        SetDIBitsToDevice(dc, 0, 0, area_.width, area_.height, 0, 0, 0, area_.height,
                          pixels_.data(), &info, DIB_RGB_COLORS);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK GdiTestWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    // WM_NCCREATE comes before CreateWindowExW returns; messages before it find no pointer stored
    // and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<GdiTestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
            case WM_PAINT:
                self->paint(window);
                return 0;
            case WM_ERASEBKGND:
                // Claims the background as erased, so nothing covers the pattern before WM_PAINT
                // draws it.
                return 1;
            case WM_SETCURSOR:
                // A null cursor_ shows no cursor over the window; TRUE stops further handling of
                // the message.
                SetCursor(self->cursor_);
                return TRUE;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PumpMessages() {
    MSG message;
    // Takes every queued message of any window of this thread and returns once the queue is empty,
    // without waiting.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace kestrelia::test_support
