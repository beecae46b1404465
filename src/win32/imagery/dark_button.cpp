/*
 * Paints an owner-drawn button in three passes over the same item rectangle: the face fill, then
 * the frame, then the caption, each drawn over the one before. Only the pressed and default state
 * bits are read, to pick the face and frame colours. Each helper creates or selects its GDI
 * objects for its own call alone and puts back the DC's previous selection before it returns.
 */
#include "win32/imagery/dark_button.h"

#include "win32/imagery/gdi_handles.h"

namespace kestrelia {
namespace {

constexpr COLORREF kFaceColour = RGB(0x24, 0x24, 0x28);
constexpr COLORREF kPressedFaceColour = RGB(0x3C, 0x3C, 0x42);
constexpr COLORREF kFrameColour = RGB(0x46, 0x46, 0x4C);
constexpr COLORREF kDefaultFrameColour = RGB(0x50, 0x78, 0xD2);
constexpr COLORREF kTextColour = RGB(0xDC, 0xDC, 0xDC);

// Window text beyond this is cut; a button caption never comes close.
constexpr int kTextCapacity = 128;

// FillRect takes the brush directly without selecting it into the DC; if the brush cannot be made,
// the face stays unpainted while the frame and caption are still drawn.
void FillFace(HDC dc, const RECT& area, COLORREF colour) {
    const BrushPtr brush(CreateSolidBrush(colour));
    if (brush) {
        FillRect(dc, &area, brush.get());
    }
}

// Inset by one on the right and bottom, so that the frame's far edges stay
// inside the item rectangle like its near ones.
void DrawFrame(HDC dc, const RECT& area, COLORREF colour) {
    const PenPtr pen(CreatePen(PS_SOLID, 1, colour));
    if (!pen) {
        return;
    }
    const ScopedSelection selectPen(dc, pen.get());
    const ScopedSelection hollow(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, area.left, area.top, area.right - 1, area.bottom - 1);
}

void DrawCaption(HDC dc, HWND button, const RECT& area) {
    wchar_t text[kTextCapacity] = {};
    GetWindowTextW(button, text, kTextCapacity);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColour);
    RECT bounds = area;
    // DT_VCENTER takes effect only together with DT_SINGLELINE, so the caption is always laid out
    // on one line.
    constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    // A null font means the button uses the system font; the text is then drawn in whatever font
    // the DC already holds.
    if (font == nullptr) {
        DrawTextW(dc, text, -1, &bounds, kCentred);
        return;
    }
    const ScopedSelection selectFont(dc, font);
    DrawTextW(dc, text, -1, &bounds, kCentred);
}

}  // namespace

void DrawDarkButton(const DRAWITEMSTRUCT& item) {
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool isDefault = (item.itemState & ODS_DEFAULT) != 0;
    FillFace(item.hDC, item.rcItem, pressed ? kPressedFaceColour : kFaceColour);
    DrawFrame(item.hDC, item.rcItem, isDefault ? kDefaultFrameColour : kFrameColour);
    DrawCaption(item.hDC, item.hwndItem, item.rcItem);
}

}  // namespace kestrelia
