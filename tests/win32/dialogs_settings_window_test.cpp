/*
 * Runs the settings window against a 96-DPI owner and checks it from a step that the DialogDriver
 * calls while run() is blocked in the window's loop. A PendingSettings made by OpenPendingSettings
 * from stored rows and device names goes in. The tests pick rows with CB_SETCURSEL and press Apply
 * (id 20), Close (id 21) or the close box, then read back the indexes and the applied flag. Other
 * tests cover the controls and fonts, the dark colours answered to WM_CTLCOLOR* messages, brushes
 * and fonts shared across openings, raising instead of reopening, and scaling on WM_DPICHANGED.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "win32/dialogs/settings_window.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {
namespace {

using namespace test_support;

// Odd sizes, one smaller than the window: the centring truncates toward
// zero, so the window sits at (170, 6), not (170, 5).
constexpr RECT kOwnerRect{100, 50, 701, 351};
// The window is 460×390 against an owner of 601×301: left is 100 + 141 / 2 = 100 + 70 = 170, and
// top is 50 + (−89) / 2 = 50 − 44 = 6.
constexpr RECT kCentredRect{170, 6, 630, 396};

// Which rows to pick before pressing a button; -1 keeps the row shown.
struct Choice {
    // The three fields pick rows in the lists with ids 30, 31 and 32, in that order; in the audio
    // list, row 0 is No Audio.
    int resolution = -1;
    int audio = -1;
    int webcamPosition = -1;
};

class SettingsWindowTest : public ::testing::Test {
  protected:
    // Coordinates and font heights in these tests are 96-DPI values; the DPI test applies the 1.5
    // scale itself.
    void SetUp() override { ASSERT_EQ(WindowDpi(owner_.handle()), 96) << "laid out for 96 DPI"; }
    void TearDown() override {
        EXPECT_EQ(window_.handle(), nullptr);
        EXPECT_EQ(TakeQuit(), -1) << "a closed window leaves no quit behind";
    }

    // Runs the window for `pending`, acting on it with `step` once it is open.
    bool run(PendingSettings& pending, std::function<void(HWND)> step) {
        driver_.whenOpen([this] { return window_.handle(); }, std::move(step));
        // Blocks until the window closes. Returns true for an opening that ran, and false when one
        // was already open.
        return window_.run(owner_.handle(), pending);
    }

    OwnerWindow owner_{kOwnerRect};
    SettingsWindow window_{GetModuleHandleW(nullptr)};
    DialogDriver driver_;
};

HWND List(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}

// BM_CLICK is sent, not posted, so the button's command is handled before Press returns. Id 20 is
// Apply Settings and id 21 is Close.
void Press(HWND dialog, int buttonId) {
    SendMessageW(GetDlgItem(dialog, buttonId), BM_CLICK, 0, 0);
}

// Acts as the caption's close box; the apply cases expect it to keep the stored rows, as Close
// does.
void CloseBox(HWND dialog) {
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST_F(SettingsWindowTest, OpensCentredWithItsControlsListsAndFirstSelections) {
    // The accented device name checks that UTF-16 names reach the audio list unchanged.
    PendingSettings pending =
        OpenPendingSettings({}, std::vector<std::u16string>{u"USB", u"Micro de l'\u00E9quipe"});
    ASSERT_TRUE(run(pending, [&](HWND dialog) {
        EXPECT_EQ(ClassName(dialog), L"SettingsDlg");
        EXPECT_EQ(WindowText(dialog), L"General Settings");
        const auto style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
        EXPECT_EQ(style & (WS_POPUPWINDOW | WS_CAPTION | WS_VISIBLE),
                  WS_POPUPWINDOW | WS_CAPTION | WS_VISIBLE);
        const auto exStyle = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
        EXPECT_EQ(exStyle & (WS_EX_DLGMODALFRAME | WS_EX_TOPMOST),
                  WS_EX_DLGMODALFRAME | WS_EX_TOPMOST);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner_.handle());
        EXPECT_TRUE(RectIs(OuterRect(dialog), kCentredRect));
        EXPECT_TRUE(IsWindowEnabled(owner_.handle())) << "the owner stays usable";

        struct Expected {
            const wchar_t* className;
            const wchar_t* text;  // nullptr: a list, which shows its selected row
            int id;
            RECT rect;
            // These are lfHeight and lfWeight as FontOf reports them. The heading and the Apply
            // button use 16/600, and every other control uses 14/400.
            int fontHeight;
            int fontWeight;
        };
        // A list's height here is its closed field: the drop-down part of
        // its 96-DPI height shows only while it is open.
        const Expected controls[] = {
            {L"Static", L"\u2699  General Settings", 0, {0, 14, 460, 38}, 16, 600},
            {L"Static", L"Recording Resolution", 0, {24, 80, 224, 96}, 14, 400},
            {L"ComboBox", nullptr, 30, {24, 98, 436, 0}, 14, 400},
            {L"Static", L"Audio Device", 0, {24, 138, 224, 154}, 14, 400},
            {L"ComboBox", nullptr, 31, {24, 156, 436, 0}, 14, 400},
            {L"Static", L"Webcam Position", 0, {24, 196, 224, 212}, 14, 400},
            {L"ComboBox", nullptr, 32, {24, 214, 436, 0}, 14, 400},
            {L"Button", L"Close", 21, {196, 262, 296, 294}, 14, 400},
            {L"Button", L"Apply Settings", 20, {304, 262, 436, 294}, 16, 600},
        };
        const std::vector<HWND> children = Children(dialog);
        ASSERT_EQ(children.size(), std::size(controls));
        for (size_t index = 0; index < children.size(); ++index) {
            const Expected& expected = controls[index];
            HWND child = children[index];
            SCOPED_TRACE(index);
            EXPECT_EQ(_wcsicmp(ClassName(child).c_str(), expected.className), 0);
            if (expected.text != nullptr) {
                EXPECT_EQ(WindowText(child), expected.text);
            }
            // Labels carry id 0, the lists 30 to 32 and the buttons 20 and 21; these are the ids
            // the helpers and the other tests use.
            EXPECT_EQ(GetDlgCtrlID(child), expected.id);
            const RECT rect = RectInParent(child);
            EXPECT_EQ(rect.left, expected.rect.left);
            EXPECT_EQ(rect.top, expected.rect.top);
            EXPECT_EQ(rect.right, expected.rect.right);
            // A zero bottom in the table marks a list, whose closed-field height is left
            // unchecked.
            if (expected.rect.bottom != 0) {
                EXPECT_EQ(rect.bottom, expected.rect.bottom);
            }
            const LOGFONTW font = FontOf(child);
            EXPECT_STREQ(font.lfFaceName, L"Segoe UI");
            EXPECT_EQ(font.lfHeight, expected.fontHeight);
            EXPECT_EQ(font.lfWeight, expected.fontWeight);
            EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
            EXPECT_EQ(font.lfQuality, CLEARTYPE_QUALITY);
        }
        EXPECT_EQ(GetWindowLongW(children[0], GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
        // Both buttons are owner-drawn, which is how Close gets the dark face checked in the paint
        // test.
        for (int id : {20, 21}) {
            EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK,
                      BS_OWNERDRAW);
        }
        for (int id : {30, 31, 32}) {
            // The low two bits of a combo box style hold its kind (CBS_SIMPLE 1, CBS_DROPDOWN 2,
            // CBS_DROPDOWNLIST 3), so masking with 3 isolates it.
            EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
        }

        EXPECT_EQ(ListRows(List(dialog, 30)),
                  (std::vector<std::wstring>{L"1080p  (1920\u00D71080)", L"2K  (2560\u00D71440)",
                                             L"4K  (3840\u00D72160)"}));
        // No Audio comes first and the devices follow in the order given, so device i sits at row
        // i + 1.
        EXPECT_EQ(ListRows(List(dialog, 31)),
                  (std::vector<std::wstring>{L"No Audio", L"USB", L"Micro de l'\u00E9quipe"}));
        EXPECT_EQ(ListRows(List(dialog, 32)),
                  (std::vector<std::wstring>{L"Top-Left", L"Top-Right", L"Bottom-Left",
                                             L"Bottom-Right"}));
        EXPECT_EQ(SelectedRow(List(dialog, 30)), 0);
        EXPECT_EQ(SelectedRow(List(dialog, 31)), 0);
        EXPECT_EQ(SelectedRow(List(dialog, 32)), 0);
        // Closing with Close after only looking leaves pending.applied false.
        Press(dialog, 21);
    }));
    EXPECT_FALSE(pending.applied);
}

TEST_F(SettingsWindowTest, ApplyStoresTheChosenRowsAndClosingKeepsTheOldOnes) {
    struct Case {
        const char* name;
        AppSettings stored;
        std::vector<std::u16string> devices;
        SettingsRows shown;  // the rows selected on opening
        Choice choice;
        void (*close)(HWND);
        PendingSettings expected;  // device names not compared
    };
    const auto apply = [](HWND dialog) { Press(dialog, 20); };
    const auto close = [](HWND dialog) { Press(dialog, 21); };
    // Traced from the rows: with one device the audio rows are No Audio and USB, so a stored 2
    // shows row 1. With no devices only No Audio is left, so a stored 3 shows row 0. A stored
    // resolution of 9 shows the last row, 2. With two devices named USB, a stored 2 still shows
    // row 2, and picking row 1 applies 1.
    const Case cases[] = {
        {"Bottom-Right applied",
         {0, 0, 0},
         {u"USB"},
         {0, 0, 0},
         {-1, -1, 3},
         apply,
         {0, 0, 3, true, {}}},
        {"every list changed, then Close",
         {1, 1, 2},
         {u"USB"},
         {1, 1, 2},
         {2, 0, 0},
         close,
         {1, 1, 2, false, {}}},
        {"every list changed, then the close box",
         {1, 1, 2},
         {u"USB"},
         {1, 1, 2},
         {2, 0, 0},
         CloseBox,
         {1, 1, 2, false, {}}},
        {"the device at row 2 has gone",
         {0, 2, 0},
         {u"USB"},
         {0, 1, 0},
         {},
         apply,
         {0, 1, 0, true, {}}},
        {"no device at all", {0, 3, 0}, {}, {0, 0, 0}, {}, apply, {0, 0, 0, true, {}}},
        // A corner past the end selects nothing, and nothing applies as 0.
        {"stored rows past the end",
         {9, 0, 7},
         {u"USB"},
         {2, 0, -1},
         {},
         apply,
         {2, 0, 0, true, {}}},
        {"two devices of one name",
         {0, 2, 1},
         {u"USB", u"USB"},
         {0, 2, 1},
         {1, 1, -1},
         apply,
         {1, 1, 1, true, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh window from its own stored rows and device list, so one case's
        // picks cannot carry into the next.
        PendingSettings pending = OpenPendingSettings(c.stored, c.devices);
        ASSERT_TRUE(run(pending, [&](HWND dialog) {
            const SettingsRows shown{SelectedRow(List(dialog, 30)), SelectedRow(List(dialog, 31)),
                                     SelectedRow(List(dialog, 32))};
            // The opening rows are checked before any pick, which separates what the window chose
            // from what the test chose.
            EXPECT_EQ(shown, c.shown);
            const std::pair<int, int> picks[] = {
                {30, c.choice.resolution}, {31, c.choice.audio}, {32, c.choice.webcamPosition}};
            for (const auto& [id, row] : picks) {
                if (row >= 0) {
                    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so these picks count only
                    // because the window reads each list's selection when Apply is pressed.
                    SendMessageW(List(dialog, id), CB_SETCURSEL, row, 0);
                }
            }
            c.close(dialog);
        }));
        // On Close or the close box the indexes stay as stored: in cases two and three, {2, 0, 0}
        // was picked but {1, 1, 2} comes back.
        EXPECT_EQ(pending.resolutionIndex, c.expected.resolutionIndex);
        EXPECT_EQ(pending.audioDeviceIndex, c.expected.audioDeviceIndex);
        EXPECT_EQ(pending.webcamPosition, c.expected.webcamPosition);
        EXPECT_EQ(pending.applied, c.expected.applied);
        // In every case the device names come back as given, applied or not.
        EXPECT_EQ(pending.deviceNames, c.devices);
    }
}

// The background, the lists and the labels in the dark theme, painted with
// brushes that every opening shares.
TEST_F(SettingsWindowTest, PaintsDarkWithBrushesAndFontsMadeOnce) {
    struct Painted {
        // This is read from the window class, so equal handles across openings mean the class and
        // its brush outlive a closed window.
        HBRUSH classBrush;
        HFONT heading;
        HFONT normal;
    };
    std::vector<Painted> openings;
    for (int opening = 0; opening < 2; ++opening) {
        PendingSettings pending = OpenPendingSettings({}, std::vector<std::u16string>{});
        ASSERT_TRUE(run(pending, [&](HWND dialog) {
            // Handles are recorded while the window is open and compared after both openings;
            // Apply carries the heading font and Close the normal one.
            openings.push_back(
                {reinterpret_cast<HBRUSH>(GetClassLongPtrW(dialog, GCLP_HBRBACKGROUND)),
                 reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog, 20), WM_GETFONT, 0, 0)),
                 reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog, 21), WM_GETFONT, 0, 0))});

            struct Colours {
                UINT message;
                COLORREF text;
                COLORREF background;  // CLR_INVALID: drawn transparent
                COLORREF brush;
            };
            const Colours expected[] = {
                {WM_CTLCOLORLISTBOX, RGB(0xE6, 0xE6, 0xE6), RGB(0x3E, 0x3E, 0x44),
                 RGB(0x3E, 0x3E, 0x44)},
                {WM_CTLCOLOREDIT, RGB(0xE6, 0xE6, 0xE6), RGB(0x3E, 0x3E, 0x44),
                 RGB(0x3E, 0x3E, 0x44)},
                {WM_CTLCOLORSTATIC, RGB(0xDC, 0xDC, 0xDC), CLR_INVALID, RGB(0x2D, 0x2D, 0x30)},
            };
            HDC dc = CreateCompatibleDC(nullptr);
            for (const Colours& colours : expected) {
                SCOPED_TRACE(colours.message);
                // The mode is reset to OPAQUE before each message, so the TRANSPARENT check for
                // labels proves the handler set it.
                SetBkMode(dc, OPAQUE);
                // All three messages name list 30 as the control, so the expected answers differ
                // by message alone.
                const auto brush = reinterpret_cast<HBRUSH>(
                    SendMessageW(dialog, colours.message, reinterpret_cast<WPARAM>(dc),
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, 30))));
                EXPECT_EQ(BrushColour(brush), colours.brush);
                EXPECT_EQ(GetTextColor(dc), colours.text);
                if (colours.background == CLR_INVALID) {
                    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
                } else {
                    EXPECT_EQ(GetBkColor(dc), colours.background);
                }
            }
            DeleteDC(dc);

            EXPECT_EQ(ClientPixel(dialog, {4, 4}), RGB(0x2D, 0x2D, 0x30));
            // Inside the Close button's frame: the dark button face.
            const RECT close = RectInParent(GetDlgItem(dialog, 21));
            // Four pixels in from the Close button's top-left corner lies inside its owner-drawn
            // frame, whose face differs from the dialog's 2D2D30 background.
            EXPECT_EQ(ClientPixel(dialog, {close.left + 4, close.top + 4}), RGB(0x24, 0x24, 0x28));
            CloseBox(dialog);
        }));
    }
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(BrushColour(openings[0].classBrush), RGB(0x2D, 0x2D, 0x30));
    EXPECT_EQ(openings[1].classBrush, openings[0].classBrush);
    EXPECT_EQ(openings[1].heading, openings[0].heading);
    EXPECT_EQ(openings[1].normal, openings[0].normal);
    EXPECT_NE(GetObjectType(openings[0].heading), 0u) << "kept for the next opening";
}

TEST_F(SettingsWindowTest, ASecondOpeningRaisesTheOpenWindowInstead) {
    EXPECT_FALSE(window_.raise()) << "nothing is open";
    PendingSettings pending = OpenPendingSettings({}, std::vector<std::u16string>{});
    ASSERT_TRUE(run(pending, [&](HWND dialog) {
        SetForegroundWindow(owner_.handle());
        EXPECT_TRUE(window_.raise());
        EXPECT_EQ(GetForegroundWindow(), dialog);
        // run() returns false at once for this second PendingSettings, without blocking, and the
        // open window keeps its handle.
        PendingSettings second = OpenPendingSettings({1, 0, 0}, std::vector<std::u16string>{});
        EXPECT_FALSE(window_.run(owner_.handle(), second));
        EXPECT_EQ(window_.handle(), dialog);
        Press(dialog, 21);
    }));
    EXPECT_FALSE(window_.raise());
}

// As on a move to a 150 % monitor: the window takes the suggested size and
// lays out its controls and letters in proportion.
TEST_F(SettingsWindowTest, ADpiChangeScalesTheControlsAndFonts) {
    PendingSettings pending = OpenPendingSettings({}, std::vector<std::u16string>{});
    ASSERT_TRUE(run(pending, [&](HWND dialog) {
        const RECT before = OuterRect(dialog);
        // 690 × 585 is the 96-DPI outer size 460 × 390 times 144 / 96 = 1.5.
        const RECT suggested{before.left, before.top, before.left + 690, before.top + 585};
        SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(144, 144),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_TRUE(RectIs(OuterRect(dialog), suggested));
        const RECT apply = RectInParent(GetDlgItem(dialog, 20));
        // Apply's 96-DPI box {304, 262, 436, 294} is scaled by 1.5: 304 → 456 and 262 → 393, width
        // 132 → 198 and height 32 → 48.
        EXPECT_EQ(apply.left, 456);
        EXPECT_EQ(apply.top, 393);
        EXPECT_EQ(apply.right - apply.left, 198);
        EXPECT_EQ(apply.bottom - apply.top, 48);
        // Font heights scale the same way, 16 → 24 for Apply and 14 → 21 for the list, and the
        // audio list's top moves from 156 to 234.
        EXPECT_EQ(FontOf(GetDlgItem(dialog, 20)).lfHeight, 24);
        EXPECT_EQ(FontOf(GetDlgItem(dialog, 30)).lfHeight, 21);
        EXPECT_EQ(RectInParent(GetDlgItem(dialog, 31)).top, 234);
        CloseBox(dialog);
    }));
}

}  // namespace
}  // namespace kestrelia
