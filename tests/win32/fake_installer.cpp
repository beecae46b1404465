// Stands in for a downloaded installer in the updater's program tests. It
// writes its own path into the file that KESTRELIA_TEST_INSTALLER_MARKER
// names, so that a test can tell that it ran and which file was started.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t marker[MAX_PATH] = {};
    const DWORD markerUnits =
        GetEnvironmentVariableW(L"KESTRELIA_TEST_INSTALLER_MARKER", marker, MAX_PATH);
    if (markerUnits == 0 || markerUnits >= MAX_PATH) {
        return 1;
    }
    wchar_t self[MAX_PATH] = {};
    const DWORD selfUnits = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Written whole under another name, then renamed: a test that polls for
    // the marker never reads half of it.
    const std::wstring partial = std::wstring(marker) + L".partial";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, self, selfUnits * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
    if (!wrote || !MoveFileExW(partial.c_str(), marker, MOVEFILE_REPLACE_EXISTING)) {
        return 1;
    }
    return 0;
}
