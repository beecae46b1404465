/*
 * Checks that drawing button pictures and owner-drawn buttons returns every GDI object it makes,
 * by reading the process's GDI object count through GetGuiResources. The test sets up a hidden
 * owner-draw button with its own font and a memory DC with its own bitmap. It runs every drawing
 * path once as a warm-up, records the count, and runs the paths 50 more times. The count must then
 * be unchanged, so a leak of one object per pass shows up as a difference of 50.
 */
#include <windows.h>

#include "imagery_test_resources.h"
#include "win32/imagery/button_image.h"
#include "win32/imagery/dark_button.h"
#include "win32/imagery/gdi_handles.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

DWORD GdiObjectCount() {
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

// Renders every picture, faded and not, tries the broken ones, and paints a
// button in each state: every path that makes a GDI object.
void ExerciseEveryPath(HWND button, HDC dc) {
    // Ids 150 through 158 are each rendered at two opacities, which makes 18 bitmaps per pass, and
    // each one is deleted at once.
    for (WORD id = 150; id <= 158; ++id) {
        for (const float opacity : {1.0f, 0.3f}) {
            DeleteObject(RenderButtonImage(GetModuleHandleW(nullptr), id, opacity));
        }
    }
    for (const WORD broken : {IDP_TEST_MISSING, IDP_TEST_NOT_A_PICTURE, IDP_TEST_EMPTY}) {
        DeleteObject(RenderButtonImage(GetModuleHandleW(nullptr), broken, 1.0f));
    }
    // The two states are plain, and pressed together with default, so both drawing branches make
    // and free their objects.
    for (const UINT state : {0u, static_cast<UINT>(ODS_SELECTED | ODS_DEFAULT)}) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.itemState = state;
        item.hwndItem = button;
        item.hDC = dc;
        item.rcItem = {0, 0, 100, 30};
        DrawDarkButton(item);
    }
}

TEST(ImageryGdiObjects, RepeatedDrawingLeaksNone) {
    // A count of zero cannot fall, so the test could not tell a leak from no leak.
    if (GdiObjectCount() == 0) {
        GTEST_SKIP() << "GetGuiResources counts no GDI objects here (Wine implements it as "
                        "a stub returning 0), so a leak cannot be measured";
    }
    const FontPtr font(CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH, L"Tahoma"));
    // The button is a popup that is never shown, and it exists only to give DrawDarkButton an
    // hwndItem with a font.
    HWND button = CreateWindowExW(0, L"BUTTON", L"Stop", WS_POPUP | BS_OWNERDRAW, 0, 0, 100, 30,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    // The font must outlive the button's use of it, and it does: it is destroyed at scope end,
    // after DestroyWindow.
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    HDC dc = CreateCompatibleDC(nullptr);
    const BitmapPtr surface(CreateCompatibleBitmap(dc, 100, 30));
    // The original bitmap is kept so it can be selected back before DeleteDC. A bitmap that is
    // still selected into a DC cannot be deleted when surface is destroyed.
    const HGDIOBJ displaced = SelectObject(dc, surface.get());

    // The baseline is read only after this pass, so objects created once and then kept are not
    // counted as leaks.
    ExerciseEveryPath(button, dc);  // first use may create objects that are then kept
    const DWORD before = GdiObjectCount();
    for (int round = 0; round < 50; ++round) {
        ExerciseEveryPath(button, dc);
    }
    EXPECT_EQ(GdiObjectCount(), before);

    SelectObject(dc, displaced);
    DeleteDC(dc);
    DestroyWindow(button);
}

}  // namespace
}  // namespace kestrelia
