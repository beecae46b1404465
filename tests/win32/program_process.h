#pragma once

#include <windows.h>

#include <string>

namespace kestrelia::test_support {

// kestrelia.exe of this build, started as a user would; killed at the end
// of the test if it is still running. Its update check goes to
// KESTRELIA_UPDATE_URL when the test set one, else to a closed local port.
struct ProgramProcess {
    PROCESS_INFORMATION info{};

    bool start();
    // The exit code, or STILL_ACTIVE when it runs on after timeoutMs.
    DWORD waitForExit(DWORD timeoutMs) const;
    DWORD id() const { return info.dwProcessId; }

    ProgramProcess() = default;
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
    ~ProgramProcess();
};

// Polls find until it gives a window; generous, since Wine starts slowly on
// a busy machine.
template <typename Find>
HWND WaitFor(Find find, DWORD timeoutMs = 60'000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (HWND window = find()) {
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

// Polls until done() holds; false when it still does not after timeoutMs.
template <typename Done>
bool WaitUntil(Done done, DWORD timeoutMs = 60'000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (done()) {
            return true;
        }
        Sleep(50);
    }
    return done();
}

// The program's control window once it is shown, when all its controls exist.
HWND WaitForMainWindow();

// A top-level window of that class belonging to the process (only a shown
// one when shownOnly), or nullptr.
HWND FindWindowOf(DWORD processId, const wchar_t* className, bool shownOnly = false);

// A shown message box (class "#32770") of the process, or nullptr.
HWND FindDialogOf(DWORD processId);

// The text of a message box: its last non-empty static control.
std::wstring BoxText(HWND box);

// The text of a window or control, also one of another process.
std::wstring WindowText(HWND window);

}  // namespace kestrelia::test_support
