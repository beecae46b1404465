// The settings and About windows of kestrelia.exe, opened as the user opens
// them, and the choices it keeps in the registry from one start to the next.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "program_process.h"
#include "program_settings_key.h"
#include "win32/app/win32_desktop.h"

namespace kestrelia {
namespace {

using test_support::FindWindowOf;
using test_support::ProgramProcess;
using test_support::ProgramSettingsKey;
using test_support::WaitFor;
using test_support::WaitForMainWindow;
using test_support::WaitUntil;
using test_support::WindowText;

constexpr int kResolutionList = 30;
constexpr int kAudioList = 31;
constexpr int kPositionList = 32;
constexpr int kApplyButton = 20;
constexpr int kCloseButton = 21;

const std::vector<std::wstring> kResolutionRows = {
    L"1080p  (1920\u00D71080)", L"2K  (2560\u00D71440)", L"4K  (3840\u00D72160)"};
const std::vector<std::wstring> kPositionRows = {L"Top-Left", L"Top-Right", L"Bottom-Left",
                                                 L"Bottom-Right"};

HWND ShownWindowOf(const ProgramProcess& program, const wchar_t* className) {
    HWND found = FindWindowOf(program.id(), className);
    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
}

// The command of the "General Settings..." entry, as the menu sends it.
// Sent again while no window shows: a command that arrives while the last
// window is gone but its loop has not yet ended only raises that window.
// Once one shows, a repeat would only raise it.
HWND OpenSettings(const ProgramProcess& program, HWND mainWindow) {
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    do {
        PostMessageW(mainWindow, WM_COMMAND, kCommandGeneralSettings, 0);
        if (HWND dialog = WaitFor([&] { return ShownWindowOf(program, L"SettingsDlg"); }, 5'000)) {
            return dialog;
        }
    } while (GetTickCount64() < deadline);
    return nullptr;
}

// The user's button: the command the owner-drawn button sends its window.
void PressButton(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool WaitUntilClosed(HWND dialog) {
    return WaitUntil([&] { return !IsWindow(dialog); });
}

std::vector<std::wstring> ListRows(HWND list) {
    std::vector<std::wstring> rows;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::wstring text(static_cast<size_t>(SendMessageW(list, CB_GETLBTEXTLEN, row, 0)) + 1,
                          L'\0');
        const LRESULT length =
            SendMessageW(list, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text.data()));
        text.resize(length < 0 ? 0 : static_cast<size_t>(length));
        rows.push_back(text);
    }
    return rows;
}

LRESULT SelectedRow(HWND dialog, int listId) {
    return SendMessageW(GetDlgItem(dialog, listId), CB_GETCURSEL, 0, 0);
}

// Where a window of the dialog's size sits centred on the control window,
// halves truncated, then moved inside the work area of its monitor (under
// Wine the control window starts at the screen's origin, and a dialog
// taller than it would reach above the screen).
::testing::AssertionResult CentredOn(HWND dialog, HWND mainWindow, SIZE size) {
    RECT main{};
    RECT own{};
    GetWindowRect(mainWindow, &main);
    GetWindowRect(dialog, &own);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const auto within = [](LONG start, LONG length, LONG low, LONG high) {
        return std::max(low, std::min(start, high - length));
    };
    const RECT expected{
        within(main.left + (main.right - main.left - size.cx) / 2, size.cx, work.left, work.right),
        within(main.top + (main.bottom - main.top - size.cy) / 2, size.cy, work.top, work.bottom),
        0, 0};
    if (own.left == expected.left && own.top == expected.top && own.right - own.left == size.cx &&
        own.bottom - own.top == size.cy) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "at (" << own.left << ", " << own.top << "), " << own.right - own.left << " x "
           << own.bottom - own.top << " instead of (" << expected.left << ", " << expected.top
           << "), " << size.cx << " x " << size.cy;
}

bool EndsWithin(const ProgramProcess& program, HWND mainWindow, UINT command) {
    PostMessageW(mainWindow, WM_COMMAND, command, 0);
    return program.waitForExit(60'000) == 0;
}

TEST(ProgramSettings, OpenCentredCloseKeepsAndApplyOutlivesARestart) {
    const ProgramSettingsKey stored;
    {
        ProgramProcess program;
        ASSERT_TRUE(program.start());
        HWND mainWindow = WaitForMainWindow();
        ASSERT_NE(mainWindow, nullptr);

        HWND dialog = OpenSettings(program, mainWindow);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(WindowText(dialog), L"General Settings");
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), mainWindow);
        EXPECT_TRUE(CentredOn(dialog, mainWindow, {460, 390}));
        EXPECT_EQ(ListRows(GetDlgItem(dialog, kResolutionList)), kResolutionRows);
        const std::vector<std::wstring> audioRows = ListRows(GetDlgItem(dialog, kAudioList));
        ASSERT_FALSE(audioRows.empty());
        EXPECT_EQ(audioRows.front(), L"No Audio");
        EXPECT_EQ(ListRows(GetDlgItem(dialog, kPositionList)), kPositionRows);
        EXPECT_EQ(SelectedRow(dialog, kResolutionList), 0);
        EXPECT_EQ(SelectedRow(dialog, kAudioList), 0);
        EXPECT_EQ(SelectedRow(dialog, kPositionList), 0);

        // Every list changed, then "Close".
        SendMessageW(GetDlgItem(dialog, kResolutionList), CB_SETCURSEL, 2, 0);
        SendMessageW(GetDlgItem(dialog, kAudioList), CB_SETCURSEL, audioRows.size() - 1, 0);
        SendMessageW(GetDlgItem(dialog, kPositionList), CB_SETCURSEL, 3, 0);
        PressButton(dialog, kCloseButton);
        ASSERT_TRUE(WaitUntilClosed(dialog));
        dialog = OpenSettings(program, mainWindow);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(SelectedRow(dialog, kResolutionList), 0);
        EXPECT_EQ(SelectedRow(dialog, kPositionList), 0);
        EXPECT_FALSE(stored.exists()) << "nothing is written on Close";

        SendMessageW(GetDlgItem(dialog, kPositionList), CB_SETCURSEL, 3, 0);
        PressButton(dialog, kApplyButton);
        ASSERT_TRUE(WaitUntilClosed(dialog));
        ASSERT_TRUE(WaitUntil([&] { return stored.number(L"WebcamPosition") == 3u; }));
        EXPECT_EQ(stored.number(L"ResolutionIndex"), 0u);
        EXPECT_EQ(stored.number(L"AudioDeviceIndex"), 0u);
        dialog = OpenSettings(program, mainWindow);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(SelectedRow(dialog, kPositionList), 3);
        PressButton(dialog, kCloseButton);
        ASSERT_TRUE(WaitUntilClosed(dialog));

        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        ASSERT_EQ(program.waitForExit(60'000), 0u);
    }

    ProgramProcess restarted;
    ASSERT_TRUE(restarted.start());
    HWND mainWindow = WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);
    HWND dialog = OpenSettings(restarted, mainWindow);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SelectedRow(dialog, kPositionList), 3);
    EXPECT_EQ(SelectedRow(dialog, kResolutionList), 0);

    // The tray's "Exit" while the window is open still ends the program.
    EXPECT_TRUE(EndsWithin(restarted, mainWindow, kCommandTrayExit));
}

// Centred on a control window at the screen's origin, the settings window
// would reach above the screen, its title bar out of reach: it moves just
// inside the work area of the control window's monitor.
TEST(ProgramSettings, OwnerAtTheOriginStillOpensItInsideTheWorkArea) {
    const ProgramSettingsKey stored;
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    HWND mainWindow = WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(
        SetWindowPos(mainWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT main{};
    ASSERT_TRUE(WaitUntil([&] {
        GetWindowRect(mainWindow, &main);
        return main.left == 0 && main.top == 0;
    }));
    ASSERT_LT(main.bottom - main.top, 390) << "the control window must be lower than the settings";

    HWND dialog = OpenSettings(program, mainWindow);
    ASSERT_NE(dialog, nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& work = monitor.rcWork;
    RECT own{};
    GetWindowRect(dialog, &own);
    EXPECT_EQ(own.left, (main.right - main.left - 460) / 2);
    EXPECT_EQ(own.top, work.top);
    EXPECT_EQ(own.right - own.left, 460);
    EXPECT_EQ(own.bottom - own.top, 390);
    EXPECT_LE(own.bottom, work.bottom);
    EXPECT_TRUE(EndsWithin(program, mainWindow, kCommandTrayExit));
}

// A stored value that cannot be one of its list's rows is set aside on its
// own, and a folder that has gone makes way for the default one.
struct StoredCase {
    const char* name;
    DWORD resolution;         // stored as REG_DWORD
    const wchar_t* position;  // stored as REG_SZ: no number at all
    bool folderExists;
    LRESULT shownResolution;
    LRESULT shownPosition;

    friend void PrintTo(const StoredCase& stored, std::ostream* out) { *out << stored.name; }
};

class DamagedSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(DamagedSettings, FallBackOneByOne) {
    const StoredCase& stored = GetParam();
    const ProgramSettingsKey key;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder =
        std::filesystem::path(temp) / ("kestrelia-kept-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    if (stored.folderExists) {
        std::filesystem::create_directories(folder);
    }
    ASSERT_TRUE(key.setNumber(L"ResolutionIndex", stored.resolution));
    if (stored.position != nullptr) {
        ASSERT_TRUE(key.setText(L"WebcamPosition", stored.position));
    } else {
        ASSERT_TRUE(key.setNumber(L"WebcamPosition", 2));
    }
    ASSERT_TRUE(key.setText(L"OutputFolder", folder.wstring()));

    ProgramProcess program;
    ASSERT_TRUE(program.start());
    HWND mainWindow = WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);
    const std::u16string defaultFolder = DefaultOutputFolder();
    EXPECT_EQ(WindowText(GetDlgItem(mainWindow, kFolderFieldId)),
              stored.folderExists ? folder.wstring()
                                  : std::wstring(defaultFolder.begin(), defaultFolder.end()));
    HWND dialog = OpenSettings(program, mainWindow);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SelectedRow(dialog, kResolutionList), stored.shownResolution);
    EXPECT_EQ(SelectedRow(dialog, kPositionList), stored.shownPosition);
    PressButton(dialog, kCloseButton);
    EXPECT_TRUE(WaitUntilClosed(dialog));
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(60'000), 0u);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramSettings, DamagedSettings,
    ::testing::Values(
        // A resolution of 0xFFFFFFFF, and a folder that has been removed.
        StoredCase{"HugeResolutionGoneFolder", 0xFFFFFFFF, nullptr, false, 0, 2},
        // A corner written as text; the resolution beside it is good.
        StoredCase{"TextCornerKeptFolder", 1, L"3", true, 1, 0}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// The About window, from the menu and from both of its keys.

HWND ShownAbout(const ProgramProcess& program) {
    HWND about = ShownWindowOf(program, L"AboutDlg");
    // The labels are added once the window shows: wait for all five.
    int labels = 0;
    for (HWND child = about != nullptr ? GetWindow(about, GW_CHILD) : nullptr; child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        ++labels;
    }
    return labels == 5 ? about : nullptr;
}

std::vector<std::wstring> LabelTexts(HWND about) {
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(about, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        texts.push_back(WindowText(child));
    }
    return texts;
}

std::wstring NoticeOfYear(WORD year) {
    return L"\u00A9 " + std::to_wstring(year) + L" Kestrelia. All rights reserved.";
}

WORD ThisYear() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wYear;
}

// Alt with the key that types `character` here, as the keyboard sends them
// to the window in front: the program's accelerators look at the key state
// that only real input sets.
void PressAltWith(wchar_t character) {
    const SHORT scan = VkKeyScanW(character);
    ASSERT_NE(scan, -1) << "no key types " << char(character);
    const auto key = static_cast<WORD>(LOBYTE(scan));
    const bool shift = (HIBYTE(scan) & 1) != 0;
    std::vector<INPUT> inputs;
    const auto add = [&](WORD virtualKey, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    add(VK_MENU, false);
    if (shift) {
        add(VK_SHIFT, false);
    }
    add(key, false);
    add(key, true);
    if (shift) {
        add(VK_SHIFT, true);
    }
    add(VK_MENU, true);
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

// The About window once it shows all its labels, checked against the
// control window and the year of this test's clock.
HWND CheckedAbout(const ProgramProcess& program, HWND mainWindow, WORD yearBefore) {
    HWND about = WaitFor([&] { return ShownAbout(program); });
    if (about == nullptr) {
        ADD_FAILURE() << "no About window";
        return nullptr;
    }
    EXPECT_EQ(WindowText(about), L"About Kestrelia");
    EXPECT_EQ(GetWindow(about, GW_OWNER), mainWindow);
    EXPECT_TRUE(GetWindowLongW(about, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(CentredOn(about, mainWindow, {340, 180}));
    const std::vector<std::wstring> labels = LabelTexts(about);
    EXPECT_EQ(labels.size(), 5u);
    if (labels.size() == 5) {
        EXPECT_EQ(labels[0], L"Kestrelia");
        EXPECT_EQ(labels[2], L"Screen Recorder for Windows");
        EXPECT_EQ(labels[3], L"kestrelia.app");
        // Either year, should the test run into a new year.
        const WORD yearAfter = ThisYear();
        EXPECT_EQ(labels[4],
                  NoticeOfYear(labels[4] == NoticeOfYear(yearAfter) ? yearAfter : yearBefore));
    }
    return about;
}

TEST(ProgramAbout, OpensFromTheMenuAndBothKeysCentredWithThisYear) {
    const ProgramSettingsKey stored;
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    HWND mainWindow = WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);

    for (const wchar_t key : {L'\0', L'?', L'/'}) {
        SCOPED_TRACE(key == 0 ? "menu" : key == L'?' ? "Alt+?" : "Alt+/");
        const WORD yearBefore = ThisYear();
        if (key == 0) {
            PostMessageW(mainWindow, WM_COMMAND, kCommandAbout, 0);
        } else {
            // The keys go to the window in front, which the last About
            // window handed back to the control window as it closed.
            SetForegroundWindow(mainWindow);
            ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == mainWindow; }));
            PressAltWith(key);
        }
        HWND about = CheckedAbout(program, mainWindow, yearBefore);
        ASSERT_NE(about, nullptr);
        // The caption's close box.
        PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(WaitUntilClosed(about));
    }

    // Once more, and the tray's "Exit" while it is open: the window's loop
    // takes the quit of the control window, which must still end the program.
    PostMessageW(mainWindow, WM_COMMAND, kCommandAbout, 0);
    ASSERT_NE(CheckedAbout(program, mainWindow, ThisYear()), nullptr);
    EXPECT_TRUE(EndsWithin(program, mainWindow, kCommandTrayExit));
}

}  // namespace
}  // namespace kestrelia
