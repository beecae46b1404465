#include "win32/app/win32_desktop.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <userenv.h>

#include <memory>
#include <type_traits>

#include "core/app/pictures_folder.h"
#include "core/dialogs/dialog_texts.h"
#include "win32/audio/audio_capture_devices.h"
#include "win32/widgets/wide_text.h"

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

namespace {

// The whole value, however long; empty when unset.
std::u16string EnvironmentValue(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return FromWide(value);
        }
        value.assign(length, L'\0');  // the size it needs, its terminator included
    }
    return {};  // it grew meanwhile: as good as unset
}

struct TokenCloser {
    void operator()(HANDLE token) const { CloseHandle(token); }
};

// The profile folder of the account the program runs as, from the system's
// list of profiles rather than from what the environment says.
std::u16string TokenProfileFolder() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return {};
    }
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, TokenCloser> token(opened);
    DWORD size = 0;
    GetUserProfileDirectoryW(token.get(), nullptr, &size);
    if (size == 0) {
        return {};
    }
    std::wstring folder(size, L'\0');
    if (!GetUserProfileDirectoryW(token.get(), folder.data(), &size)) {
        return {};
    }
    return FromWide(folder.c_str());
}

}  // namespace

WindowsUserFolders UserFolderAnswers::view() const {
    return {knownPictures, userProfileVariable, tokenProfile, homeDrive, homePath};
}

UserFolderAnswers AskUserFolders() {
    UserFolderAnswers answers;
    PWSTR pictures = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures))) {
        answers.knownPictures = FromWide(pictures);
    }
    CoTaskMemFree(pictures);  // also when the lookup failed, as documented
    answers.userProfileVariable = EnvironmentValue(L"USERPROFILE");
    answers.tokenProfile = TokenProfileFolder();
    answers.homeDrive = EnvironmentValue(L"HOMEDRIVE");
    answers.homePath = EnvironmentValue(L"HOMEPATH");
    return answers;
}

std::u16string DefaultOutputFolder() {
    return DefaultOutputFolderWindows(AskUserFolders().view());
}

}  // namespace kestrelia
