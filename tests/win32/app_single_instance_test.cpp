#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace kestrelia {
namespace {

// kestrelia.exe of this build, as a path Wine (or Windows) can start.
std::wstring ProgramPath() {
    std::string path = KESTRELIA_EXE;
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;  // Wine maps the Unix root to drive Z:
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return std::wstring(path.begin(), path.end());
}

struct Process {
    PROCESS_INFORMATION info{};

    bool start() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
        return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &info) != FALSE;
    }
    DWORD waitForExit(DWORD timeoutMs) const {
        if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            return STILL_ACTIVE;
        }
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    ~Process() {
        if (info.hProcess != nullptr) {
            if (waitForExit(0) == STILL_ACTIVE) {
                TerminateProcess(info.hProcess, 1);
            }
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
};

template <typename Find>
HWND WaitFor(Find find, DWORD timeoutMs = 20'000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (HWND window = find()) {
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

struct DialogSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindDialogOf(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<DialogSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (owner == search->processId && wcscmp(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        wchar_t childText[256] = {};
        GetWindowTextW(child, childText, 256);
        if (_wcsicmp(className, L"Static") == 0 && childText[0] != L'\0') {
            text = childText;
        }
    }
    return text;
}

TEST(SingleInstance, ASecondCopyBringsTheFirstForwardSaysSoAndExits) {
    Process first;
    ASSERT_TRUE(first.start());
    HWND mainWindow = WaitFor([] { return FindWindowW(L"KESTRELIA", nullptr); });
    ASSERT_NE(mainWindow, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(mainWindow, title, 64);
    EXPECT_STREQ(title, L"kestrelia");

    // As if minimised to the tray.
    ShowWindow(mainWindow, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(mainWindow));

    Process second;
    ASSERT_TRUE(second.start());
    DialogSearch search{second.info.dwProcessId, nullptr};
    HWND box = WaitFor([&] {
        EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&search));
        return search.found;
    });
    ASSERT_NE(box, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    EXPECT_STREQ(caption, L"Kestrelia");
    EXPECT_EQ(BoxText(box),
              L"Kestrelia is already running.\nCheck the system tray (bottom-right corner).");
    EXPECT_TRUE(IsWindowVisible(mainWindow)) << "the first copy's window is back";

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.waitForExit(20'000), 0u);

    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.waitForExit(20'000), 0u);
}

}  // namespace
}  // namespace kestrelia
