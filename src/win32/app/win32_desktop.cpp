#include "app/win32_desktop.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "app/pictures_folder.h"
#include "app/wide_text.h"
#include "audio/audio_capture_devices.h"
#include "dialogs/dialog_texts.h"

namespace kestrelia {

uint32_t Win32Desktop::tickCountMs() {
    return GetTickCount();
}

LocalTime Win32Desktop::localTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

void Win32Desktop::sleepMs(int32_t durationMs) {
    Sleep(static_cast<DWORD>(durationMs));
}

CaptureRegion Win32Desktop::primaryScreen() {
    return PrimaryScreenRegion();
}

void Win32Desktop::createFolder(const std::u16string& folder) {
    // With all missing parents; an existing folder is fine, and one that
    // cannot be made shows when the recording fails to start.
    SHCreateDirectoryExW(nullptr, Wide(folder), nullptr);
}

std::vector<std::u16string> Win32Desktop::audioInputNames() {
    return EnumerateAudioCaptureDevices();
}

std::vector<AudioInputEntry> Win32Desktop::audioInputs() {
    std::vector<AudioInputEntry> inputs;
    for (AudioCaptureEndpoint& endpoint : EnumerateAudioCaptureEndpoints()) {
        inputs.push_back({std::move(endpoint.id), std::move(endpoint.name)});
    }
    return inputs;
}

std::u16string_view Win32Desktop::productDescription() const {
    return kAboutDescriptionWindows;
}

CaptureRegion PrimaryScreenRegion() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::u16string DefaultOutputFolder() {
    PWSTR pictures = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures))) {
        std::u16string folder = DefaultOutputFolderWindows(FromWide(pictures), u"");
        CoTaskMemFree(pictures);
        return folder;
    }
    wchar_t profile[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    return DefaultOutputFolderWindows(std::nullopt,
                                      length < MAX_PATH ? FromWide(profile) : std::u16string());
}

}  // namespace kestrelia
