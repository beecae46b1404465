/*
 * Tests the webcam overlay window and the overlay singleton on the calling thread: the window's
 * styles and size, its hit testing, the forwarding of graph-event messages to its listener, and
 * its background erase, then how the overlay behaves when no camera starts. Overlay windows are
 * found by enumerating this thread's windows and matching the overlay's class name, so each check
 * sees only windows made here. Erase output is captured by sending WM_ERASEBKGND with a memory DC
 * over a 32-bit top-down DIB section, prefilled so unpainted pixels show.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/webcam/webcam_texts.h"
#include "gdi_object_count.h"
#include "win32/webcam/webcam_overlay.h"
#include "win32/webcam/webcam_overlay_window.h"

namespace kestrelia {
namespace {

// Ignores DPI changes and counts every graph-event notice, so a test can check how many the window
// handed on.
class IgnoreDpi final : public WebcamOverlayWindow::Listener {
  public:
    void onOverlayDpiChanged(int, const RECT&) override {}
    void onGraphEvent() override { ++graphEvents; }
    int graphEvents = 0;
};

// Gathers this thread's windows whose class name equals kWebcamOverlayClassName; the captureless
// lambda converts to the enumeration callback and reaches the vector through the LPARAM.
std::vector<HWND> OverlaysOfThisThread() {
    std::vector<HWND> overlays;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            // GetClassNameW truncates to the buffer, so a class name of 64 or more characters
            // would never compare equal here.
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (wcscmp(className, kWebcamOverlayClassName) == 0) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            }
            // TRUE keeps the enumeration going, so every matching window is collected, not just
            // the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&overlays));
    return overlays;
}

// What the window paints when asked to erase, into a white 0x00RRGGBB bitmap
// of its client size.
std::vector<uint32_t> ErasedPixels(HWND window, LRESULT& answer) {
    RECT client;
    GetClientRect(window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // Width and height come from the client rect, whose left and top are always 0; the negative
    // height makes the bitmap top-down, row 0 first.
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // One 32-bit pixel per client point: for the 208 x 158 overlay that is 32864 pixels.
    const auto count = static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom);
    // Prefilled white, so any pixel the window leaves unpainted stays 0x00FFFFFF and breaks the
    // colour count.
    std::fill_n(static_cast<uint32_t*>(bits), count, 0x00FFFFFFu);
    // The return value is the window's answer to the erase: nonzero means it erased the background
    // itself.
    answer = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // GDI may batch drawing, so it is flushed before the DIB's bits are copied out.
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits),
                                 static_cast<uint32_t*>(bits) + count);
    // The bitmap is selected out again before it is deleted, as GDI does not delete an object
    // still selected into a DC.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

TEST(WebcamOverlayWindow, IsAnUnownedTopMostToolWindowThatCanBeMadeAgain) {
    IgnoreDpi listener;
    WebcamOverlayWindow overlay(listener);
    // Made twice: the class is registered by the first only.
    for (int made = 1; made <= 2; ++made) {
        SCOPED_TRACE(made);
        ASSERT_TRUE(overlay.create());
        HWND window = overlay.handle();
        // Exactly one overlay exists on this thread: the one just made, since the previous pass
        // destroyed its own.
        EXPECT_EQ(OverlaysOfThisThread(), std::vector<HWND>{window});
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        // The mask requires popup and visible set while caption and thick frame stay clear: a
        // shown, borderless popup.
        EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME),
                  WS_POPUP | WS_VISIBLE);
        const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
        EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
        EXPECT_EQ(GetWindowTextLengthW(window), 0);
        RECT rect;
        GetWindowRect(window, &rect);
        // With no caption or frame the client area matches this 208 x 158 outer size, which the
        // erase test's pixel count relies on.
        EXPECT_EQ(rect.right - rect.left, 208);
        EXPECT_EQ(rect.bottom - rect.top, 158);

        overlay.destroy();
        EXPECT_EQ(overlay.handle(), nullptr);
        EXPECT_FALSE(IsWindow(window));
    }
    // Destroyed behind its back, it is forgotten rather than destroyed twice.
    ASSERT_TRUE(overlay.create());
    DestroyWindow(overlay.handle());
    EXPECT_EQ(overlay.handle(), nullptr);
}

TEST(WebcamOverlayWindow, IsDraggedByAnyPointPassesGraphEventsOnAndIsErasedInTheFrameColour) {
    IgnoreDpi listener;
    WebcamOverlayWindow overlay(listener);
    ASSERT_TRUE(overlay.create());
    HWND window = overlay.handle();
    // The top-left corner, the centre and the bottom-right pixel (207,157 in a 208 x 158 window)
    // all answer HTCAPTION.
    for (const POINT at : {POINT{0, 0}, POINT{104, 79}, POINT{207, 157}}) {
        EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTCAPTION)
            << at.x << "," << at.y;
    }

    // The graph's notice is handed on, however often it comes.
    SendMessageW(window, kWebcamGraphEventMessage, 0, 0);
    SendMessageW(window, kWebcamGraphEventMessage, 0, 0);
    EXPECT_EQ(listener.graphEvents, 2);

    LRESULT answer = 0;
    const std::vector<uint32_t> pixels = ErasedPixels(window, answer);
    EXPECT_EQ(answer, 1) << "erased, so the system must not erase again";
    ASSERT_EQ(pixels.size(), 208u * 158u);
    // Every pixel must equal 0x141414, the frame colour in 0x00RRGGBB form; one white pixel left
    // from the prefill fails the count.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x141414u),
              static_cast<std::ptrdiff_t>(pixels.size()));

    // Each erase makes its own brush and deletes it.
    const int64_t before = test_support::LiveGdiObjects();
    // A positive count shows the counter works here; otherwise the equality below would prove
    // nothing.
    ASSERT_GT(before, 0);
    HDC dc = GetDC(window);
    // A brush kept by each erase would raise the count by 100 over this loop.
    for (int i = 0; i < 100; ++i) {
        SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    }
    ReleaseDC(window, dc);
    EXPECT_EQ(test_support::LiveGdiObjects(), before);
}

// Wine has no camera; on a machine with one the preview would simply run.
TEST(WebcamOverlay, WithoutACameraStartsNothingAndLeavesNothingBehind) {
    WebcamOverlay& overlay = WebcamOverlay::instance();
    EXPECT_EQ(overlay.unavailableText(), kWebcamUnavailableTextWindows);
    // Twice: a failed start leaves the overlay ready to try again.
    for (const int32_t position : {0, 3}) {
        SCOPED_TRACE(position);
        const WebcamStart started = overlay.start(position);
        // With a camera attached the preview runs; it is stopped before skipping so later tests
        // find the shared overlay off.
        if (started == WebcamStart::Running) {
            overlay.stop();
            GTEST_SKIP() << "a camera is attached";
        }
        EXPECT_EQ(started, WebcamStart::CameraUnavailable);
        EXPECT_FALSE(overlay.isRunning());
        // A failed start leaves no overlay window on this thread.
        EXPECT_TRUE(OverlaysOfThisThread().empty());
    }
    overlay.place(1);
    EXPECT_TRUE(OverlaysOfThisThread().empty()) << "placing shows nothing while off";
    // Stopping twice while already off must be accepted.
    overlay.stop();
    overlay.stop();
    EXPECT_FALSE(overlay.isRunning());
}

}  // namespace
}  // namespace kestrelia
