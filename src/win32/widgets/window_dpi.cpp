/*
 * Reports window, monitor and system DPIs and scales 96-DPI rectangles, sizes and fonts to them.
 * Calls that older Windows lacks are looked up at run time, once each into a static, and each DPI
 * query falls back to the screen's LOGPIXELSY when its call is absent or gives nothing. Outer
 * window sizes add the frame the system draws at the target DPI, measured by adjusting an empty
 * rectangle.
 */
#include "win32/widgets/window_dpi.h"

#include <string>

#include "core/app/dpi_scale.h"
#include "win32/widgets/wide_text.h"

namespace kestrelia {
namespace {

// Looked up at run time: Windows 8.1 has neither call, and the program
// still starts there at the system DPI.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
// GetDpiForMonitor of shcore.dll, with MDT_EFFECTIVE_DPI as 0.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

template <typename Function>
Function User32Function(const char* name) {
    // GetModuleHandleW takes no reference; user32 is already loaded, the program calling its
    // window functions directly.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    // LOGPIXELSY of the screen DC is the system DPI, one value for every monitor.
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Width and height of the frame around the client area at `dpi`.
SIZE FrameSize(DWORD style, DWORD exStyle, bool hasMenu, int dpi) {
    static const auto adjustForDpi =
        User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    // Adjusting an empty client rectangle leaves only the frame, with negative left and top, so
    // width and height come out as the frame's totals.
    RECT rect{0, 0, 0, 0};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&rect, style, hasMenu, exStyle, static_cast<UINT>(dpi));
    } else {
        // Without the DPI-aware call the frame is the one for the system DPI, whatever dpi asks
        // for.
        AdjustWindowRectEx(&rect, style, hasMenu, exStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

GetDpiForMonitorFn ShcoreGetDpiForMonitor() {
    // Loaded once and kept: shcore.dll is not among the program's imports.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")))
                             : nullptr;
}

}  // namespace

int PrimaryMonitorDpi() {
    static const auto getDpiForMonitor = ShcoreGetDpiForMonitor();
    UINT dpiX = 0;
    UINT dpiY = 0;
    // MONITOR_DEFAULTTOPRIMARY makes the lookup yield the primary monitor, and the 0 asks for the
    // effective DPI; a zero result counts as failure.
    if (getDpiForMonitor != nullptr &&
        SUCCEEDED(getDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), 0, &dpiX,
                                   &dpiY)) &&
        dpiY > 0) {
        return static_cast<int>(dpiY);
    }
    return SystemDpi();
}

int WindowDpi(HWND window) {
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    // GetDpiForWindow gives 0 for an invalid handle, which also falls back to the system DPI.
    const int dpi = getDpiForWindow != nullptr ? static_cast<int>(getDpiForWindow(window)) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

ControlRect ScaleRectForDpi(const ControlRect& rect96, int dpi) {
    return {ScaleForDpi(rect96.x, dpi), ScaleForDpi(rect96.y, dpi), ScaleForDpi(rect96.width, dpi),
            ScaleForDpi(rect96.height, dpi)};
}

SIZE OuterSizeForDpi(SIZE outer96, DWORD style, DWORD exStyle, bool hasMenu, int dpi) {
    // ScaleOuterForDpi gets both frames: the one outer96 includes at 96 DPI and the one the result
    // must include at dpi.
    const SIZE frame96 = FrameSize(style, exStyle, hasMenu, kBaseDpi);
    const SIZE frame = FrameSize(style, exStyle, hasMenu, dpi);
    return {ScaleOuterForDpi(outer96.cx, frame96.cx, frame.cx, dpi),
            ScaleOuterForDpi(outer96.cy, frame96.cy, frame.cy, dpi)};
}

SIZE OuterSizeForClientDpi(SIZE client96, DWORD style, DWORD exStyle, bool hasMenu, int dpi) {
    const SIZE frame = FrameSize(style, exStyle, hasMenu, dpi);
    return {ScaleForDpi(client96.cx, dpi) + frame.cx, ScaleForDpi(client96.cy, dpi) + frame.cy};
}

FontPtr CreateUiFont(const FontStyle& style, int dpi) {
    return FontPtr(CreateFontW(ScaleForDpi(style.heightPx, dpi), 0, 0, 0, style.weight, FALSE,
                               FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               Wide(std::u16string(kUiFontFace))));
}

void PlaceChild(HWND child, const ControlRect& rect96, int dpi) {
    const ControlRect rect = ScaleRectForDpi(rect96, dpi);
    // SWP_NOZORDER and SWP_NOACTIVATE leave the child's stacking order and the focus as they were.
    SetWindowPos(child, nullptr, rect.x, rect.y, rect.width, rect.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kestrelia
