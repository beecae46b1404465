#include <windows.h>

#include <gtest/gtest.h>

#include "program_process.h"
#include "program_settings_key.h"

namespace kestrelia {
namespace {

using test_support::BoxText;
using test_support::FindDialogOf;
using test_support::ProgramProcess;
using test_support::ProgramSettingsKey;
using test_support::WaitFor;
using test_support::WindowText;

// A window titled like the program but of another class, as Explorer's
// window on the Kestrelia folder is.
class DecoyWindow {
  public:
    DecoyWindow() {
        WNDCLASSW decoyClass{};
        decoyClass.lpfnWndProc = DefWindowProcW;
        decoyClass.hInstance = GetModuleHandleW(nullptr);
        decoyClass.lpszClassName = L"CabinetWClass";
        RegisterClassW(&decoyClass);
        window_ = CreateWindowExW(0, L"CabinetWClass", L"Kestrelia", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                  200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~DecoyWindow() { DestroyWindow(window_); }
    DecoyWindow(const DecoyWindow&) = delete;
    DecoyWindow& operator=(const DecoyWindow&) = delete;
    HWND handle() const { return window_; }

  private:
    HWND window_ = nullptr;
};

TEST(SingleInstance, ASecondCopyBringsTheFirstForwardSaysSoAndExits) {
    const ProgramSettingsKey stored;  // as on a first start
    ProgramProcess first;
    ASSERT_TRUE(first.start());
    HWND mainWindow = WaitFor([] { return FindWindowW(L"KESTRELIA", nullptr); });
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(WindowText(mainWindow), L"kestrelia");

    // As if minimised to the tray, with an Explorer window on the recordings
    // folder made after it and so found first by title.
    ShowWindow(mainWindow, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(mainWindow));
    DecoyWindow decoy;
    ASSERT_NE(decoy.handle(), nullptr);

    ProgramProcess second;
    ASSERT_TRUE(second.start());
    HWND box = WaitFor([&] { return FindDialogOf(second.id()); });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowText(box), L"Kestrelia");
    EXPECT_EQ(BoxText(box),
              L"Kestrelia is already running.\nCheck the system tray (bottom-right corner).");
    EXPECT_TRUE(IsWindowVisible(mainWindow)) << "the first copy's window is back";
    EXPECT_FALSE(IsWindowVisible(decoy.handle())) << "the window of another class was left alone";

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.waitForExit(60'000), 0u);

    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.waitForExit(60'000), 0u);
}

}  // namespace
}  // namespace kestrelia
