/*
 * Tests DrawDarkButton by handing it a DRAWITEMSTRUCT for a real owner-drawn button and a memory
 * DC holding a 32-bit top-down DIB, then reading the DIB's pixels directly. Draw fills the surface
 * with kUntouched before each drawing so that pixels left alone stand out; At, CountOtherThan and
 * FindCaption read the result back. The tests check face and frame colour per state, the caption's
 * place and colour, the choice of font, and that the DC's selected objects come back unchanged.
 */
#include "win32/imagery/dark_button.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "imagery_test_support.h"
#include "win32/imagery/gdi_handles.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

// Colours as the DIB holds them: 0xRRGGBB.
constexpr uint32_t kFace = 0x242428;
constexpr uint32_t kPressedFace = 0x3C3C42;
constexpr uint32_t kFrame = 0x46464C;
// The frame colour when ODS_DEFAULT is set.
constexpr uint32_t kDefaultFrame = 0x5078D2;
constexpr uint32_t kText = 0xDCDCDC;
// Magenta, unlike any of the button's colours above, so a pixel still holding it was never drawn
// on.
constexpr uint32_t kUntouched = 0xFF00FF;

struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
// DeleteDC suits the memory DC that CreateCompatibleDC makes.
struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;
using MemoryDcPtr = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// Starts empty, so the first ink pixel sets all four bounds; the bounds mean nothing while count
// is 0, which the tests assert first.
struct InkBounds {
    int count = 0;
    int left = INT32_MAX;
    int top = INT32_MAX;
    int right = -1;
    int bottom = -1;
    // Bounds are inclusive: top 10 and bottom 29 give 20 rows.
    int Height() const { return bottom - top + 1; }
};

// An owner-drawn button and a 32-bit surface larger than the button's item
// rectangle, which sits off the origin so that drawing outside it shows.
class DarkButtonTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 56;
    // 120 x 44, leaving 10 columns free on each side and 6 rows above and below.
    static constexpr RECT kItem = {10, 6, 130, 50};

    void SetUp() override {
        // A negative height asks GDI for a 20 px character height rather than a 20 px cell.
        captionFont_.reset(CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma"));
        ASSERT_TRUE(captionFont_);
        // Sized as the item rectangle and never shown: it supplies only the caption text and font
        // through hwndItem.
        button_.reset(CreateWindowExW(0, L"BUTTON", L"Record", WS_POPUP | BS_OWNERDRAW, 0, 0,
                                      kItem.right - kItem.left, kItem.bottom - kItem.top, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(button_);
        // FALSE: the hidden button is not redrawn.
        SendMessageW(button_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(captionFont_.get()),
                     FALSE);

        dc_.reset(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(dc_);
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = kWidth;
        format.bmiHeader.biHeight = -kHeight;  // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        surface_.reset(CreateDIBSection(dc_.get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_TRUE(surface_);
        // Points into the DIB's memory, valid while surface_ lives.
        bits_ = static_cast<uint32_t*>(bits);
        // The DC's first bitmap, selected back in TearDown so that surface_ is no longer selected
        // when it is deleted, which happens before dc_ goes since members die in reverse order.
        displaced_ = SelectObject(dc_.get(), surface_.get());
    }

    void TearDown() override {
        if (dc_ && displaced_ != nullptr) {
            SelectObject(dc_.get(), displaced_);
        }
    }

    void Draw(UINT state) {
        // Reset before each drawing, so nothing from an earlier state carries over.
        std::fill(bits_, bits_ + kWidth * kHeight, kUntouched);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hwndItem = button_.get();
        item.hDC = dc_.get();
        item.rcItem = kItem;
        DrawDarkButton(item);
        // Makes GDI finish batched drawing before the pixels are read through bits_.
        GdiFlush();
    }

    // The top byte is masked away: on a BI_RGB surface it is not colour, and drawing may leave any
    // value there.
    uint32_t At(int x, int y) const { return bits_[y * kWidth + x] & 0xFFFFFF; }

    // Pixels on the straight line from (x0, y0) to (x1, y1) that are not `colour`.
    int CountOtherThan(uint32_t colour, int x0, int y0, int x1, int y1) const {
        int other = 0;
        // Both ends inclusive; when both coordinates differ it counts a whole rectangle, as the
        // face checks use.
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                other += At(x, y) != colour ? 1 : 0;
            }
        }
        return other;
    }

    // Light pixels: only the caption is drawn that bright.
    InkBounds FindCaption() const {
        InkBounds ink;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t pixel = At(x, y);
                // At least 0xA0 in every channel: face and frame colours all have some channel
                // below that, and the caption's dimmer antialiased fringe may fall short too.
                if (Red(pixel) >= 0xA0 && Green(pixel) >= 0xA0 && Blue(pixel) >= 0xA0) {
                    ++ink.count;
                    ink.left = std::min(ink.left, x);
                    ink.top = std::min(ink.top, y);
                    ink.right = std::max(ink.right, x);
                    ink.bottom = std::max(ink.bottom, y);
                }
            }
        }
        return ink;
    }

    FontPtr captionFont_;  // outlives the button that uses it
    WindowPtr button_;
    MemoryDcPtr dc_;
    BitmapPtr surface_;
    HGDIOBJ displaced_ = nullptr;
    uint32_t* bits_ = nullptr;
};

TEST_F(DarkButtonTest, PaintsFaceAndFrameForEachState) {
    // The last case shows that disabled, focus and hot states change neither face nor frame.
    const struct {
        UINT state;
        uint32_t face;
        uint32_t frame;
        const char* name;
    } cases[] = {
        {0, kFace, kFrame, "normal"},
        {ODS_SELECTED, kPressedFace, kFrame, "pressed"},
        {ODS_DEFAULT, kFace, kDefaultFrame, "default"},
        {ODS_SELECTED | ODS_DEFAULT, kPressedFace, kDefaultFrame, "pressed default"},
        {ODS_DISABLED | ODS_FOCUS | ODS_HOTLIGHT, kFace, kFrame, "disabled, focused and hot"},
    };
    // For kItem: left 10, top 6, right 130, bottom 50.
    const auto [left, top, right, bottom] = kItem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(c.state);
        // The frame's far edges are one pixel in from the item's.
        EXPECT_EQ(CountOtherThan(c.frame, left, top, right - 2, top), 0) << "top edge";
        EXPECT_EQ(CountOtherThan(c.frame, left, bottom - 2, right - 2, bottom - 2), 0) << "bottom";
        EXPECT_EQ(CountOtherThan(c.frame, left, top, left, bottom - 2), 0) << "left edge";
        EXPECT_EQ(CountOtherThan(c.frame, right - 2, top, right - 2, bottom - 2), 0) << "right";
        EXPECT_EQ(CountOtherThan(c.face, right - 1, top, right - 1, bottom - 1), 0)
            << "last column";
        EXPECT_EQ(CountOtherThan(c.face, left, bottom - 1, right - 1, bottom - 1), 0) << "last row";
        // Face strips between the frame and the caption: columns 11 to 18 on the left and 121 to
        // 127 on the right.
        EXPECT_EQ(CountOtherThan(c.face, left + 1, top + 1, left + 8, bottom - 3), 0)
            << "face left of the caption";
        EXPECT_EQ(CountOtherThan(c.face, right - 9, top + 1, right - 3, bottom - 3), 0)
            << "face right of the caption";
        // These four checks cover the surface's margins: rows 0 to 5 and 50 to 55, columns 0 to 9
        // and 130 to 139.
        EXPECT_EQ(CountOtherThan(kUntouched, 0, 0, kWidth - 1, top - 1), 0) << "above the item";
        EXPECT_EQ(CountOtherThan(kUntouched, 0, bottom, kWidth - 1, kHeight - 1), 0)
            << "below the item";
        EXPECT_EQ(CountOtherThan(kUntouched, 0, top, left - 1, bottom - 1), 0) << "to its left";
        EXPECT_EQ(CountOtherThan(kUntouched, right, top, kWidth - 1, bottom - 1), 0)
            << "to its right";
    }
}

TEST_F(DarkButtonTest, CentresTheCaptionInLightGrey) {
    for (const UINT state : {0u, static_cast<UINT>(ODS_SELECTED | ODS_DEFAULT)}) {
        SCOPED_TRACE(state);
        Draw(state);
        const InkBounds ink = FindCaption();
        // More than 20 bright pixels, so the bounds come from a caption and not a few stray
        // pixels.
        ASSERT_GT(ink.count, 20);
        // Columns 10 to 129 centre on 69.5; doubled that is 139, compared with left + right, so
        // the tolerance of 4 is two pixels.
        const int itemCentreX2 = kItem.left + kItem.right - 1;  // doubled to stay whole
        const int itemCentreY2 = kItem.top + kItem.bottom - 1;
        EXPECT_NEAR(ink.left + ink.right, itemCentreX2, 4);
        // "Record" has no descenders, so its ink sits a little above the
        // middle of the line that DT_VCENTER centres.
        EXPECT_NEAR(ink.top + ink.bottom, itemCentreY2, 8);
        bool solid = false;
        for (int y = ink.top; y <= ink.bottom; ++y) {
            for (int x = ink.left; x <= ink.right; ++x) {
                // Antialiased edges are dimmer, so only some core pixel need come within 12 of the
                // text colour by ColourDistance.
                solid = solid || ColourDistance(At(x, y), kText) <= 12;
            }
        }
        EXPECT_TRUE(solid) << "no pixel of the caption reaches #DCDCDC";
    }
}

TEST_F(DarkButtonTest, WritesInTheButtonsFontOrElseTheDcs) {
    Draw(0);
    const InkBounds inButtonFont = FindCaption();
    // Clears the button's font, so the caption must come from the font already in the DC.
    SendMessageW(button_.get(), WM_SETFONT, 0, FALSE);
    Draw(0);
    const InkBounds inDcFont = FindCaption();
    ASSERT_GT(inButtonFont.count, 0);
    ASSERT_GT(inDcFont.count, 0) << "without a button font the caption must still appear";
    // The 20 px caption font writes taller letters than the DC's system font.
    EXPECT_GT(inButtonFont.Height(), inDcFont.Height());
}

TEST_F(DarkButtonTest, LeavesTheDcsPenBrushAndFontAsFound) {
    // Known stock objects, so that each slot can be compared by handle afterwards.
    SelectObject(dc_.get(), GetStockObject(WHITE_PEN));
    SelectObject(dc_.get(), GetStockObject(GRAY_BRUSH));
    SelectObject(dc_.get(), GetStockObject(ANSI_FIXED_FONT));
    // The font is cleared on the second pass and stays cleared, so the pass with the button font
    // must come first.
    for (const bool withButtonFont : {true, false}) {
        SCOPED_TRACE(withButtonFont ? "button font" : "no button font");
        if (!withButtonFont) {
            SendMessageW(button_.get(), WM_SETFONT, 0, FALSE);
        }
        Draw(ODS_SELECTED | ODS_DEFAULT);
        EXPECT_EQ(GetCurrentObject(dc_.get(), OBJ_PEN), GetStockObject(WHITE_PEN));
        EXPECT_EQ(GetCurrentObject(dc_.get(), OBJ_BRUSH), GetStockObject(GRAY_BRUSH));
        EXPECT_EQ(GetCurrentObject(dc_.get(), OBJ_FONT), GetStockObject(ANSI_FIXED_FONT));
        // The bitmap slot too must still hold the surface, so drawing did not swap out the target.
        EXPECT_EQ(GetCurrentObject(dc_.get(), OBJ_BITMAP), surface_.get());
    }
}

}  // namespace
}  // namespace kestrelia
