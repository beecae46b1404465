// kestrelia.exe as a user meets it, and the parts of its start-up that
// decide what the user sees: the message loop and the output folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "capture_under_wine.h"
#include "core/app/commands.h"
#include "program_process.h"
#include "program_settings_key.h"
#include "resource.h"
#include "win32/app/message_loop.h"
#include "win32/app/win32_desktop.h"

namespace kestrelia {
namespace {

using test_support::BoxText;
using test_support::FindDialogOf;
using test_support::FindWindowOf;
using test_support::ProgramProcess;
using test_support::ProgramSettingsKey;
using test_support::WaitFor;
using test_support::WindowText;

// Wine's per-program setting that keeps kestrelia.exe from loading a DLL,
// for as long as this lives.
class DisabledDll {
  public:
    explicit DisabledDll(const wchar_t* dll) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            // An empty load order: neither Wine's own DLL nor a native one.
            RegSetValueExW(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                           sizeof(wchar_t));
            RegCloseKey(key);
        }
    }
    ~DisabledDll() { RegDeleteTreeW(HKEY_CURRENT_USER, kProgramDefaults); }
    DisabledDll(const DisabledDll&) = delete;
    DisabledDll& operator=(const DisabledDll&) = delete;

  private:
    static constexpr wchar_t kProgramDefaults[] = L"Software\\Wine\\AppDefaults\\kestrelia.exe";
    static constexpr wchar_t kOverrides[] =
        L"Software\\Wine\\AppDefaults\\kestrelia.exe\\DllOverrides";
};

// The encoder transform is Wine's GStreamer one; without that DLL it cannot
// be created. Each press of Record must say so, and nothing is left behind.
TEST(Program, WithoutTheEncoderEachRecordSaysWhyAndLeavesNoFile) {
    if (!test_support::RunningUnderWine()) {
        GTEST_SKIP() << "Windows's own encoder cannot be taken away";
    }
    const DisabledDll noGstreamer(L"winegstreamer");
    const ProgramSettingsKey stored;  // as on a first start
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    HWND mainWindow = test_support::WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);
    HWND status = GetDlgItem(mainWindow, kStatusLabelId);
    const std::filesystem::path folder = WindowText(GetDlgItem(mainWindow, kFolderFieldId));
    ASSERT_FALSE(folder.empty());

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        PostMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(kCommandRecord, BN_CLICKED), 0);
        HWND box = WaitFor([&] { return FindDialogOf(program.id()); });
        ASSERT_NE(box, nullptr) << "no box after Record";
        EXPECT_EQ(WindowText(box), L"Kestrelia");
        EXPECT_EQ(BoxText(box),
                  L"The recording could not start because the video encoder is unavailable.");
        EXPECT_EQ(GetWindow(box, GW_OWNER), mainWindow);
        EXPECT_EQ(WindowText(status), L"Ready to Record");

        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_NE(WaitFor([&] { return IsWindow(box) ? nullptr : mainWindow; }), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "made at start-up";
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no file of the failed starts is left";

    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(60'000), 0u);
}

// Wine has no camera: each press of the webcam button must say so in one box
// of its own, leave no overlay behind and keep the button dimmed.
TEST(Program, AWebcamThatCannotOpenSaysWhyEachTime) {
    const ProgramSettingsKey stored;  // as on a first start
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    HWND mainWindow = WaitFor([] {
        HWND found = FindWindowW(L"KESTRELIA", nullptr);
        return found != nullptr && IsWindowVisible(found) ? found : nullptr;
    });
    ASSERT_NE(mainWindow, nullptr);
    HWND webcamButton = GetDlgItem(mainWindow, kCommandWebcam);
    // The dimmed picture it starts with; the full one is another bitmap.
    const LRESULT dimmed = SendMessageW(webcamButton, BM_GETIMAGE, IMAGE_BITMAP, 0);
    ASSERT_NE(dimmed, 0);

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        PostMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(kCommandWebcam, BN_CLICKED),
                     reinterpret_cast<LPARAM>(webcamButton));
        HWND box = WaitFor([&] { return FindDialogOf(program.id()); });
        ASSERT_NE(box, nullptr) << "no box after the webcam button";
        EXPECT_EQ(WindowText(box), L"Webcam");
        EXPECT_EQ(BoxText(box),
                  L"Unable to open webcam.\nPlease check camera access in\n"
                  L"Windows Settings \u2192 Privacy \u2192 Camera.");
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        EXPECT_EQ(FindWindowOf(program.id(), L"WebcamOverlayWnd"), nullptr)
            << "the overlay is gone before the user is told";

        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_NE(WaitFor([&] { return IsWindow(box) ? nullptr : mainWindow; }), nullptr);
        // Answered only once the program waits for messages again: after the
        // press was handled, or inside a second box, which would exist by then.
        DWORD_PTR answer = 0;
        ASSERT_NE(SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 60'000, &answer), 0);
        EXPECT_EQ(FindDialogOf(program.id()), nullptr) << "one box per press";
        EXPECT_EQ(FindWindowOf(program.id(), L"WebcamOverlayWnd"), nullptr);
        EXPECT_EQ(SendMessageW(webcamButton, BM_GETIMAGE, IMAGE_BITMAP, 0), dimmed);
    }

    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(60'000), 0u);
}

LRESULT CALLBACK RecordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        auto* commands =
            reinterpret_cast<std::vector<WORD>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        commands->push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(MessageLoop, AcceleratorsReachTheMainWindowWhileAButtonHasTheFocus) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW probeClass{};
    probeClass.lpfnWndProc = RecordCommands;
    probeClass.hInstance = instance;
    probeClass.lpszClassName = L"AcceleratorProbe";
    RegisterClassW(&probeClass);
    HWND window =
        CreateWindowExW(0, L"AcceleratorProbe", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        300, 200, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    std::vector<WORD> commands;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&commands));
    HWND button = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 10, 10, 48, 48, window,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCommandRecord)),
                                  instance, nullptr);
    SetFocus(button);

    // Alt+? and Alt+/ as the keyboard delivers them to the focused button,
    // with Alt held in the key state, where accelerators look for it.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    constexpr LPARAM kAltDown = LPARAM{1} << 29;
    PostMessageW(button, WM_SYSCHAR, L'?', kAltDown);
    PostMessageW(button, WM_SYSCHAR, L'/', kAltDown);
    PostQuitMessage(0);  // taken once the queue is empty
    const int exitCode =
        RunMessageLoop(LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_KESTRELIA)), window);
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(commands, (std::vector<WORD>{kCommandAbout, kCommandAbout}));
    DestroyWindow(window);
}

TEST(Win32Desktop, CreatesTheFolderWithItsMissingParents) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path root =
        std::filesystem::path(temp) / ("kestrelia-folder-" + std::to_string(GetCurrentProcessId()));
    const std::filesystem::path folder = root / "Pictures" / "Kestrelia";
    Win32Desktop desktop;
    desktop.createFolder(folder.u16string());
    desktop.createFolder(folder.u16string());  // already there
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kestrelia
