/*
 * Covers the primary screen with a top-most, half-transparent popup and turns one mouse drag on it
 * into a rectangle. SelectRegion registers the class, creates the window with the caller's
 * RegionSelection as its creation parameter, and runs a nested loop. The window procedure stores
 * that pointer at WM_NCCREATE and keeps the drag in it. A press starts the drag, moves repaint it,
 * and a release or Escape writes result and posts WM_CLOSE. WM_DESTROY then clears window and
 * posts the quit that ends the loop, and SelectRegion checks whether result has a usable size.
 */
#include "win32/app/region_selector.h"

#include <windowsx.h>

#include <optional>

#include "core/app/dpi_scale.h"
#include "core/capture/capture_region.h"
#include "win32/app/nested_loop.h"
#include "win32/imagery/gdi_handles.h"
#include "win32/widgets/wide_text.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {

namespace {

// Layered-window alpha on the 0 to 255 scale, so roughly half of the desktop shows through the
// black fill.
constexpr BYTE kOverlayAlpha = 128;
constexpr COLORREF kOutlineColour = RGB(255, 0, 0);
constexpr COLORREF kLabelColour = RGB(255, 255, 0);
// At 96 DPI, in pixels.
constexpr int kOutlineWidth = 2;
constexpr int kLabelOffset = 5;
constexpr int kLabelFontHeight = 16;  // the cell height of the system font there

// Null for messages that arrive before WM_NCCREATE has stored the pointer.
RegionSelection* SelectionOf(HWND window) {
    return reinterpret_cast<RegionSelection*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Mouse coordinates are signed 16-bit: left of or above the window (with
// the mouse captured) they come out negative.
POINT MousePoint(LPARAM lParam) {
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend each 16-bit half, where LOWORD and HIWORD would
    // turn minus one into 65535.
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

ScreenRect DraggedRect(const RegionSelection& selection) {
    return NormaliseDrag({selection.dragStart.x, selection.dragStart.y},
                         {selection.dragCurrent.x, selection.dragCurrent.y});
}

// The device context's own font at 96 DPI; elsewhere the same face at the
// height that DPI calls for, since the system font does not follow the
// monitor's scaling.
FontPtr LabelFont(HDC dc, int dpi) {
    // A null FontPtr leaves the font already selected in the device context.
    if (dpi == kBaseDpi) {
        return nullptr;
    }
    LOGFONTW font{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
    // The system font's cell height is scaled by ScaleForDpi to the window's DPI. A zero lfWidth
    // lets the font mapper choose a width that keeps the face's proportions.
    font.lfHeight = ScaleForDpi(kLabelFontHeight, dpi);
    font.lfWidth = 0;
    return FontPtr(CreateFontIndirectW(&font));
}

void DrawSelection(HDC dc, const ScreenRect& rect, int dpi) {
    const PenPtr pen(CreatePen(PS_SOLID, ScaleForDpi(kOutlineWidth, dpi), kOutlineColour));
    {
        const ScopedSelection penIn(dc, pen.get());
        // A hollow brush makes Rectangle draw only the outline, so the inside stays as dim as the
        // rest of the overlay.
        const ScopedSelection hollow(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    }
    const FontPtr font = LabelFont(dc, dpi);
    // It is declared after font, so it is destroyed first and restores the old font before the
    // created one is deleted.
    std::optional<ScopedSelection> fontIn;
    if (font) {
        fontIn.emplace(dc, font.get());
    }
    // Without TRANSPARENT, the text would be drawn on a box of the background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabelColour);
    const std::u16string label = SelectionSizeLabel(rect);
    const int offset = ScaleForDpi(kLabelOffset, dpi);
    TextOutW(dc, rect.left + offset, rect.top + offset, Wide(label),
             static_cast<int>(label.size()));
}

void PaintSelection(HWND window, const RegionSelection& selection) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // When no drag is in progress, only the black erase shows.
    if (selection.dragging) {
        DrawSelection(dc, DraggedRect(selection), WindowDpi(window));
    }
    EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK RegionSelectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* selection =
            static_cast<RegionSelection*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Later messages find the selection through this value. Setting window lets SelectRegion
        // tell afterwards whether the window was destroyed.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(selection));
        selection->window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    RegionSelection* selection = SelectionOf(window);
    if (selection == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            // InvalidateRect with TRUE at each move brings this erase first, which wipes the
            // previous outline before the new one is painted.
            HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
            FillRect(reinterpret_cast<HDC>(wParam), &client, black);
            DeleteObject(black);
            return 1;
        }
        case WM_PAINT:
            PaintSelection(window, *selection);
            return 0;
        case WM_LBUTTONDOWN:
            // Both points start equal, so the first paint shows an empty rectangle until the mouse
            // moves.
            selection->dragStart = selection->dragCurrent = MousePoint(lParam);
            selection->dragging = true;
            // Capture keeps moves and the release coming even when the cursor leaves the window.
            SetCapture(window);
            return 0;
        case WM_MOUSEMOVE:
            if (selection->dragging) {
                selection->dragCurrent = MousePoint(lParam);
                InvalidateRect(window, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP: {
            // A release with no press in this window, such as one left over from an earlier click,
            // is ignored.
            if (!selection->dragging) {
                return 0;
            }
            selection->dragCurrent = MousePoint(lParam);
            selection->dragging = false;
            ReleaseCapture();
            const ScreenRect rect = DraggedRect(*selection);
            selection->result = {rect.left, rect.top, rect.right, rect.bottom};
            // WM_CLOSE is not handled in this switch, so DefWindowProcW destroys the window, which
            // leads to WM_DESTROY and the quit.
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                // An all-zero result has no width, so SelectRegion returns false for a cancel.
                selection->result = {0, 0, 0, 0};
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_DESTROY:
            // A null window tells SelectRegion that the window ended in the normal way.
            selection->window = nullptr;
            PostQuitMessage(0);  // ends the selector's own loop
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool SelectRegion(HINSTANCE instance, RegionSelection& selection) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = RegionSelectorProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kRegionSelectorClass;
    RegisterClassExW(&windowClass);  // a class left from a failed call is fine

    // The window spans SM_CXSCREEN by SM_CYSCREEN at (0, 0). Because of that, the client
    // coordinates of the drag are screen coordinates on the primary monitor.
    HWND window =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, kRegionSelectorClass, L"Select Region",
                        WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, &selection);
    if (window == nullptr) {
        return false;
    }
    // The alpha applies to the whole window, including the outline and the label.
    SetLayeredWindowAttributes(window, 0, kOverlayAlpha, LWA_ALPHA);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    RunNestedMessageLoop();
    if (selection.window != nullptr) {
        // A quit meant for an outer loop ended this one: the program is
        // closing, so the selector goes too, without a rectangle.
        DestroyWindow(selection.window);
        selection.result = {0, 0, 0, 0};
    }
    UnregisterClassW(kRegionSelectorClass, instance);

    const RECT& result = selection.result;
    // For example, after Escape the result is {0, 0, 0, 0}, so the width is 0 and the call returns
    // false.
    return IsUsableSelection({result.left, result.top, result.right, result.bottom});
}

}  // namespace kestrelia
