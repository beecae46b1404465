/*
 * Drives the About window under a real owner window at 96 DPI. Each test hands run() a step that
 * the DialogDriver calls once the window's handle appears, and run() blocks in the window's own
 * loop until that step closes it. The tests check the popup's class, styles, owner and centred
 * place, and its five labels' texts, boxes and fonts. They also check the colours it answers and
 * paints, and that its brush lasts one opening while the fixture's fonts outlive it. A second
 * run() while the window is open only raises it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/product.h"
#include "core/dialogs/dialog_texts.h"
#include "dialog_test_support.h"
#include "win32/dialogs/about_window.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {
namespace {

using namespace test_support;

constexpr RECT kOwnerRect{100, 50, 701, 351};
// The owner is 601×301 and the window 340×180, so left = 100 + 261 / 2 = 230 after truncating
// 130.5, and top = 50 + 121 / 2 = 110 after truncating 60.5.
constexpr RECT kCentredRect{230, 110, 570, 290};

// Returns a new Segoe UI font that the caller owns. TearDown deletes the four the fixture makes,
// since the first test shows the window leaves them alive.
HFONT MakeFont(int height, int weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                       L"Segoe UI");
}

class AboutWindowTest : public ::testing::Test {
  protected:
    // The expected rectangles below are 96-DPI pixels, so an owner at another scale would fail
    // every layout check.
    void SetUp() override { ASSERT_EQ(WindowDpi(owner_.handle()), 96) << "laid out for 96 DPI"; }
    void TearDown() override {
        // Every test closes the window inside its step, so by TearDown the window's handle must
        // already be cleared.
        EXPECT_EQ(window_.handle(), nullptr);
        EXPECT_EQ(TakeQuit(), -1) << "a closed window leaves no quit behind";
        for (HFONT font : {fonts_.title, fonts_.semibold, fonts_.normal, fonts_.small}) {
            DeleteObject(font);
        }
    }

    bool run(const AboutTexts& texts, std::function<void(HWND)> step) {
        // The step is queued before run() because run() does not return until the window closes;
        // the driver calls it with the handle from within run().
        driver_.whenOpen([this] { return window_.handle(); }, std::move(step));
        // Returns what window_.run returns: true after an opening ran to its close, false when a
        // window was already open (see the last test).
        return window_.run(owner_.handle(), texts, fonts_);
    }

    // The brush the window paints its labels' background with.
    static HBRUSH LabelBrush(HWND dialog) {
        HDC dc = CreateCompatibleDC(nullptr);
        // OPAQUE is set first, so the TRANSPARENT check below proves the window's handler changed
        // the mode.
        SetBkMode(dc, OPAQUE);
        // Asks the dialog as its first label would when painting; the returned LRESULT is the
        // brush to fill with.
        const auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(GetWindow(dialog, GW_CHILD))));
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        EXPECT_EQ(GetTextColor(dc), RGB(0xD2, 0xD2, 0xD7));
        DeleteDC(dc);
        return brush;
    }

    // Weights 700, 600, 400 and 400 give the title, semibold, normal and small fonts; they are
    // declared before the window that is handed them.
    AboutFonts fonts_{MakeFont(24, 700), MakeFont(14, 600), MakeFont(14, 400), MakeFont(12, 400)};
    OwnerWindow owner_{kOwnerRect};
    AboutWindow window_{GetModuleHandleW(nullptr)};
    DialogDriver driver_;
};

TEST_F(AboutWindowTest, ShowsFiveCentredLinesInTheOwnersFontsAndClosesWithTheCloseBox) {
    HBRUSH brush = nullptr;
    ASSERT_TRUE(run(MakeAboutTexts(2031, kAboutDescriptionWindows), [&](HWND dialog) {
        EXPECT_EQ(ClassName(dialog), L"AboutDlg");
        EXPECT_EQ(WindowText(dialog), L"About Kestrelia");
        const auto style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
        EXPECT_EQ(style & (WS_POPUPWINDOW | WS_CAPTION | WS_VISIBLE),
                  WS_POPUPWINDOW | WS_CAPTION | WS_VISIBLE);
        const auto exStyle = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
        EXPECT_EQ(exStyle & (WS_EX_DLGMODALFRAME | WS_EX_TOPMOST),
                  WS_EX_DLGMODALFRAME | WS_EX_TOPMOST);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner_.handle());
        EXPECT_TRUE(RectIs(OuterRect(dialog), kCentredRect));

        struct Expected {
            std::wstring text;
            RECT rect;
            HFONT font;
        };
        // Each label spans x 0 to 340 and is SS_CENTER, so every line sits on the window's middle.
        const Expected labels[] = {
            {L"Kestrelia", {0, 20, 340, 50}, fonts_.title},
            {L"Version " + std::wstring(kRunningVersion.begin(), kRunningVersion.end()),
             {0, 58, 340, 78},
             fonts_.semibold},
            {L"Screen Recorder for Windows", {0, 84, 340, 102}, fonts_.normal},
            {L"kestrelia.app", {0, 108, 340, 126}, fonts_.normal},
            {L"\u00A9 2031 Kestrelia. All rights reserved.", {0, 132, 340, 150}, fonts_.small},
        };
        const std::vector<HWND> children = Children(dialog);
        ASSERT_EQ(children.size(), std::size(labels));
        for (size_t index = 0; index < children.size(); ++index) {
            SCOPED_TRACE(index);
            HWND label = children[index];
            EXPECT_EQ(_wcsicmp(ClassName(label).c_str(), L"Static"), 0);
            EXPECT_EQ(WindowText(label), labels[index].text);
            EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
            EXPECT_TRUE(RectIs(RectInParent(label), labels[index].rect));
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)),
                      labels[index].font);
        }

        // The brush is kept outside the step so that, after run() returns, the test can see it has
        // been deleted.
        brush = LabelBrush(dialog);
        EXPECT_EQ(BrushColour(brush), RGB(0x2D, 0x2D, 0x30));
        EXPECT_EQ(ClientPixel(dialog, {4, 4}), RGB(0x2D, 0x2D, 0x30));
        SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }));
    EXPECT_EQ(GetObjectType(brush), 0u) << "the opening's brush goes with it";
    for (HFONT font : {fonts_.title, fonts_.semibold, fonts_.normal, fonts_.small}) {
        EXPECT_NE(GetObjectType(font), 0u) << "the owner's fonts stay the owner's";
    }
}

// Each opening has its own brush, painted with, then deleted; the class
// registered by the first serves the second.
TEST_F(AboutWindowTest, OpensAgainWithABrushOfItsOwn) {
    // Both openings use one fixture window; each shows its own year, so the texts are taken anew
    // on every run.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        HBRUSH brush = nullptr;
        ASSERT_TRUE(run(MakeAboutTexts(2030 + opening, kAboutDescriptionWindows), [&](HWND dialog) {
            brush = LabelBrush(dialog);
            EXPECT_EQ(BrushColour(brush), RGB(0x2D, 0x2D, 0x30));
            EXPECT_EQ(ClientPixel(dialog, {4, 4}), RGB(0x2D, 0x2D, 0x30));
            EXPECT_EQ(WindowText(Children(dialog).back()),
                      opening == 0 ? L"\u00A9 2030 Kestrelia. All rights reserved."
                                   : L"\u00A9 2031 Kestrelia. All rights reserved.");
            // A WM_COMMAND with IDOK closes the window, just as the close box does.
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        }));
        EXPECT_EQ(GetObjectType(brush), 0u);
    }
}

TEST_F(AboutWindowTest, ASecondOpeningRaisesTheOpenWindowInstead) {
    EXPECT_FALSE(window_.raise());
    const AboutTexts texts = MakeAboutTexts(2031, kAboutDescriptionWindows);
    ASSERT_TRUE(run(texts, [&](HWND dialog) {
        // Focus moves to the owner first, so the foreground check shows that raise() brought the
        // dialog forward.
        SetForegroundWindow(owner_.handle());
        EXPECT_TRUE(window_.raise());
        EXPECT_EQ(GetForegroundWindow(), dialog);
        // A second run() while the window is open returns false at once instead of blocking, and
        // the first window keeps its handle.
        EXPECT_FALSE(window_.run(owner_.handle(), texts, fonts_));
        EXPECT_EQ(window_.handle(), dialog);
        SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }));
    EXPECT_FALSE(window_.raise());
}

}  // namespace
}  // namespace kestrelia
