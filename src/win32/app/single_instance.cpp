#include "win32/app/single_instance.h"

namespace kestrelia {

namespace {

constexpr wchar_t kTopHelperClass[] = L"_KL_TopHelper";

}  // namespace

SingleInstance::SingleInstance()
    : mutex_(CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName)),
      anotherCopyRuns_(GetLastError() == ERROR_ALREADY_EXISTS) {}

SingleInstance::~SingleInstance() {
    // The first copy holds the mutex until the process ends; the second
    // closes its handle before it exits.
    if (mutex_ != nullptr && anotherCopyRuns_) {
        CloseHandle(mutex_);
    }
}

void HandOverToRunningCopy(HINSTANCE instance) {
    // By class and title (the title ignoring case), so that an Explorer
    // window open on the Kestrelia folder is not taken for it; a hidden
    // window is found too.
    if (HWND running = FindWindowW(L"KESTRELIA", L"Kestrelia")) {
        ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
    }

    // A bare top-most window owns the box, so that the box shows above all.
    WNDCLASSW helperClass{};
    helperClass.lpfnWndProc = DefWindowProcW;
    helperClass.hInstance = instance;
    helperClass.lpszClassName = kTopHelperClass;
    RegisterClassW(&helperClass);
    HWND owner = CreateWindowExW(WS_EX_TOPMOST, kTopHelperClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr);
    MessageBoxW(owner,
                L"Kestrelia is already running.\nCheck the system tray (bottom-right corner).",
                L"Kestrelia", MB_ICONINFORMATION);
    if (owner != nullptr) {
        DestroyWindow(owner);
    }
}

}  // namespace kestrelia
