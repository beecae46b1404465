// kestrelia.exe's settings window and the input it remembers by endpoint
// id, against the private PulseAudio server of with_pulse_server.sh, whose
// sources Wine lists as capture endpoints.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/commands.h"
#include "program_process.h"
#include "program_settings_key.h"
#include "win32/audio/audio_capture_devices.h"

namespace kestrelia {
namespace {

using test_support::FindWindowOf;
using test_support::ProgramProcess;
using test_support::ProgramSettingsKey;
using test_support::WaitFor;
using test_support::WaitUntil;

constexpr int kAudioList = 31;
constexpr int kApplyButton = 20;

// The "General Settings..." command, sent again while no window shows: one
// that arrives while the program is still starting up is not yet heard.
HWND OpenSettings(const ProgramProcess& program, HWND mainWindow) {
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    do {
        PostMessageW(mainWindow, WM_COMMAND, kCommandGeneralSettings, 0);
        if (HWND dialog = WaitFor(
                [&] {
                    HWND found = FindWindowOf(program.id(), L"SettingsDlg");
                    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
                },
                5'000)) {
            return dialog;
        }
    } while (GetTickCount64() < deadline);
    return nullptr;
}

std::wstring StoredText(const wchar_t* name) {
    wchar_t value[2048] = {};
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Kestrelia\\Settings", name, RRF_RT_REG_SZ,
                     nullptr, value, &bytes) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

// The remembered row is stale (the list was reordered, say): the endpoint
// id picks the row, and Apply keeps the id of the row chosen.
TEST(ProgramSound, TheSettingsSelectTheRememberedEndpointWhereverItsRowIs) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::vector<AudioCaptureEndpoint> endpoints = EnumerateAudioCaptureEndpoints();
    CoUninitialize();
    size_t toneRow = 0;  // the list's row: "No Audio" is row 0
    for (size_t index = 0; index < endpoints.size(); ++index) {
        if (endpoints[index].name == u"Kestrelia_Test_Tone") {
            toneRow = index + 1;
        }
    }
    ASSERT_GT(toneRow, 0U) << "Wine lists the tone source";
    ASSERT_GE(endpoints.size(), 2U);
    const size_t staleRow = toneRow == 1 ? 2 : 1;
    const std::wstring toneId(endpoints[toneRow - 1].id.begin(), endpoints[toneRow - 1].id.end());

    const ProgramSettingsKey stored;
    ASSERT_TRUE(stored.setNumber(L"AudioDeviceIndex", static_cast<DWORD>(staleRow)));
    ASSERT_TRUE(stored.setText(L"AudioDeviceId", toneId));
    ProgramProcess program;
    ASSERT_TRUE(program.start());
    HWND mainWindow = test_support::WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);
    HWND dialog = OpenSettings(program, mainWindow);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kAudioList), CB_GETCURSEL, 0, 0),
              static_cast<LRESULT>(toneRow));

    SendMessageW(GetDlgItem(dialog, kAudioList), CB_SETCURSEL, staleRow, 0);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kApplyButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kApplyButton)));
    const std::u16string& chosen = endpoints[staleRow - 1].id;
    EXPECT_TRUE(WaitUntil([&] {
        return StoredText(L"AudioDeviceId") == std::wstring(chosen.begin(), chosen.end());
    })) << "the chosen row's endpoint id is kept";
    EXPECT_EQ(stored.number(L"AudioDeviceIndex"), static_cast<DWORD>(staleRow));

    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(60'000), 0U);
}

}  // namespace
}  // namespace kestrelia
