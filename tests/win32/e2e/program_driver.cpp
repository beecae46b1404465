// kestrelia_driver.exe: what the end-to-end tests on the host cannot do
// through X, done from inside Wine. One command per run:
//
//   kestrelia_driver.exe wait-window TIMEOUT_MS      until the control window is shown
//   kestrelia_driver.exe press record|pause|region|close
//   kestrelia_driver.exe wait-status PREFIX TIMEOUT_MS  until the status line starts so
//   kestrelia_driver.exe wait-box TIMEOUT_MS [close] until the program shows a box
//   kestrelia_driver.exe wait-image BUTTON same|other IMAGE TIMEOUT_MS
//                                      until the button's picture is IMAGE, or another
//   kestrelia_driver.exe about TIMEOUT_MS [close]  opens the About window, prints its lines
//   kestrelia_driver.exe status-picture   prints a hash of the status line's pixels as
//                                      the screen shows them, how many of them are
//                                      not the window's background, and its text
//   kestrelia_driver.exe audio-endpoint NAME  prints the id of the capture endpoint of
//                                      that friendly name, as the settings keep it
//   kestrelia_driver.exe file-version FILE  prints FILE's VERSIONINFO: the fixed numbers,
//                                      then ProductVersion, FileVersion, ProductName,
//                                      FileDescription and LegalCopyright, one a line
//
// A button's picture (as a number, "0" for any to begin with) tells the
// recording's state where the status line does not: a pause freezes the
// clock it shows, while the pause button turns into a resume button.
//
// Texts (the status line, the box's text) go to standard output in UTF-8.
// The exit code is 0 on success, 1 when what was awaited did not come in
// time (or there is no control window), 2 for a command it does not know.
// Waiting happens here, in one process, rather than in many short runs.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "core/app/main_layout.h"
#include "core/dialogs/dialog_layout.h"
#include "program_process.h"
#include "resource.h"
#include "win32/audio/audio_capture_devices.h"

namespace {

using kestrelia::test_support::BoxText;
using kestrelia::test_support::FindDialogOf;
using kestrelia::test_support::WaitFor;
using kestrelia::test_support::WaitUntil;
using kestrelia::test_support::WindowText;

HWND MainWindow() {
    HWND found = FindWindowW(L"KESTRELIA", nullptr);
    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
}

std::wstring Wide(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
    wide.resize(wide.size() - 1);  // the terminating zero
    return wide;
}

void Print(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                        nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

// The command of a button by name, or 0.
uint16_t Command(const char* name) {
    struct Named {
        const char* name;
        uint16_t command;
    };
    const Named commands[] = {{"record", kestrelia::kCommandRecord},
                              {"pause", kestrelia::kCommandPauseResume},
                              {"region", kestrelia::kCommandSelectRegion}};
    for (const Named& named : commands) {
        if (std::strcmp(name, named.name) == 0) {
            return named.command;
        }
    }
    return 0;
}

int Press(HWND window, const char* what) {
    if (std::strcmp(what, "close") == 0) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    const uint16_t command = Command(what);
    if (command == 0) {
        return 2;
    }
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    return 0;
}

int WaitForImage(HWND window, const char* button, bool same, const char* image, DWORD timeoutMs) {
    const uint16_t command = Command(button);
    if (command == 0) {
        return 2;
    }
    const unsigned long long wanted = std::strtoull(image, nullptr, 10);
    unsigned long long shown = 0;
    const bool seen = WaitUntil(
        [&] {
            shown = static_cast<unsigned long long>(
                SendMessageW(GetDlgItem(window, command), BM_GETIMAGE, IMAGE_BITMAP, 0));
            return (shown == wanted) == same;
        },
        timeoutMs);
    std::printf("%llu\n", shown);
    return seen ? 0 : 1;
}

DWORD Milliseconds(const char* text) {
    return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

// Opens the About window as the Help menu does and prints its lines, top
// to bottom; leaves it open for a screenshot unless asked to close it.
size_t ChildCount(HWND window) {
    size_t count = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        ++count;
    }
    return count;
}

int About(HWND window, DWORD timeoutMs, bool close) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_ABOUT, 0), 0);
    // The window is made visible as it is created, and gets its lines
    // right after: another process may see it between the two.
    HWND about = WaitFor(
        [&] {
            HWND found = kestrelia::test_support::FindWindowOf(processId, L"AboutDlg");
            return found != nullptr && IsWindowVisible(found) &&
                           ChildCount(found) == kestrelia::kAboutLines.size()
                       ? found
                       : nullptr;
        },
        timeoutMs);
    if (about == nullptr) {
        return 1;
    }
    for (HWND child = GetWindow(about, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        Print(WindowText(child));
    }
    if (close) {
        PostMessageW(about, WM_CLOSE, 0, 0);
    }
    return 0;
}

// Read from the screen, not from the window: what a user sees, painted or not.
int StatusPicture(HWND window) {
    RECT rect{};
    if (!GetWindowRect(GetDlgItem(window, kestrelia::kStatusLabelId), &rect)) {
        return 1;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return 1;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) &&
                        GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                                  &info, DIB_RGB_COLORS) == height;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) {
        return 1;
    }
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    size_t ink = 0;
    for (uint32_t pixel : pixels) {
        pixel &= 0xFFFFFFu;
        hash = (hash ^ pixel) * 1099511628211ull;
        ink += pixel != kestrelia::kBackgroundRgb ? 1 : 0;
    }
    std::printf("%016llx %zu ", static_cast<unsigned long long>(hash), ink);
    Print(WindowText(GetDlgItem(window, kestrelia::kStatusLabelId)));
    return 0;
}

int FileVersion(const char* file) {
    const std::wstring path = Wide(file);
    DWORD ignored = 0;
    const DWORD bytes = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (bytes == 0) {
        return 1;
    }
    std::string block(bytes, '\0');
    if (!GetFileVersionInfoW(path.c_str(), 0, bytes, block.data())) {
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedBytes = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedBytes) ||
        fixedBytes < sizeof *fixed) {
        return 1;
    }
    std::printf("%u.%u.%u.%u\n", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    for (const wchar_t* name : {L"ProductVersion", L"FileVersion", L"ProductName",
                                L"FileDescription", L"LegalCopyright"}) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT units = 0;
        const bool found =
            VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &units) &&
            units > 0;
        Print(found ? std::wstring(value, units - 1) : std::wstring());
    }
    return 0;
}

int AudioEndpoint(const std::wstring& name) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    int result = 1;
    for (const kestrelia::AudioCaptureEndpoint& endpoint :
         kestrelia::EnumerateAudioCaptureEndpoints()) {
        if (std::wstring(endpoint.name.begin(), endpoint.name.end()) == name) {
            Print(std::wstring(endpoint.id.begin(), endpoint.id.end()));
            result = 0;
            break;
        }
    }
    CoUninitialize();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string command = argv[1];
    if (command == "status-picture") {
        HWND window = MainWindow();
        return window != nullptr ? StatusPicture(window) : 1;
    }
    if (argc < 3) {
        return 2;
    }
    if (command == "file-version") {
        return FileVersion(argv[2]);
    }
    if (command == "audio-endpoint") {
        return AudioEndpoint(Wide(argv[2]));
    }
    if (command == "wait-window") {
        return WaitFor(MainWindow, Milliseconds(argv[2])) != nullptr ? 0 : 1;
    }
    HWND window = MainWindow();
    if (window == nullptr) {
        return 1;
    }
    if (command == "press") {
        return Press(window, argv[2]);
    }
    if (command == "about") {
        return About(window, Milliseconds(argv[2]),
                     argc == 4 && std::strcmp(argv[3], "close") == 0);
    }
    if (command == "wait-status" && argc == 4) {
        const std::wstring prefix = Wide(argv[2]);
        std::wstring status;
        const bool seen = WaitUntil(
            [&] {
                status = WindowText(GetDlgItem(window, kestrelia::kStatusLabelId));
                return status.rfind(prefix, 0) == 0;
            },
            Milliseconds(argv[3]));
        Print(status);
        return seen ? 0 : 1;
    }
    if (command == "wait-image" && argc == 6) {
        return WaitForImage(window, argv[2], std::strcmp(argv[3], "same") == 0, argv[4],
                            Milliseconds(argv[5]));
    }
    if (command == "wait-box") {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        HWND box = WaitFor([&] { return FindDialogOf(processId); }, Milliseconds(argv[2]));
        if (box == nullptr) {
            return 1;
        }
        Print(BoxText(box));
        if (argc == 4 && std::strcmp(argv[3], "close") == 0) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        return 0;
    }
    return 2;
}
