#include "program_process.h"

namespace kestrelia::test_support {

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

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    bool shownOnly;
    HWND found;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->processId && wcscmp(className, search->className) == 0 &&
        (!search->shownOnly || IsWindowVisible(window))) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool ProgramProcess::start() {
    // The program checks for updates at start-up. Tests that are not about
    // that keep it off the network: the check then fails at once, silently.
    if (GetEnvironmentVariableW(L"KESTRELIA_UPDATE_URL", nullptr, 0) == 0) {
        SetEnvironmentVariableW(L"KESTRELIA_UPDATE_URL", L"http://127.0.0.1:1");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
    return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info) != FALSE;
}

DWORD ProgramProcess::waitForExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        return STILL_ACTIVE;
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
}

ProgramProcess::~ProgramProcess() {
    if (info.hProcess != nullptr) {
        if (waitForExit(0) == STILL_ACTIVE) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, 10'000);
        }
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
}

HWND WaitForMainWindow() {
    return WaitFor([] {
        HWND found = FindWindowW(L"KESTRELIA", nullptr);
        return found != nullptr && IsWindowVisible(found) ? found : nullptr;
    });
}

HWND FindWindowOf(DWORD processId, const wchar_t* className, bool shownOnly) {
    WindowSearch search{processId, className, shownOnly, nullptr};
    EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindDialogOf(DWORD processId) {
    // A dialog is shown only after WM_INITDIALOG has given it its caption
    // and text; found earlier, it would read as empty.
    return FindWindowOf(processId, L"#32770", true);
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        const std::wstring childText = WindowText(child);
        if (_wcsicmp(className, L"Static") == 0 && !childText.empty()) {
            text = childText;
        }
    }
    return text;
}

std::wstring WindowText(HWND window) {
    // Asked with WM_GETTEXT: GetWindowTextW does not ask the controls of
    // another process, and an edit control keeps its text to itself.
    const auto length = static_cast<size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

}  // namespace kestrelia::test_support
