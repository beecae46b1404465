#include "win32/settings/registry_settings_store.h"

#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "win32/settings/registry_key.h"
#include "win32/widgets/wide_text.h"

namespace kestrelia {
namespace {

constexpr wchar_t kResolutionValue[] = L"ResolutionIndex";
constexpr wchar_t kAudioDeviceValue[] = L"AudioDeviceIndex";
constexpr wchar_t kWebcamPositionValue[] = L"WebcamPosition";
constexpr wchar_t kOutputFolderValue[] = L"OutputFolder";
constexpr wchar_t kAudioDeviceIdValue[] = L"AudioDeviceId";

// The longest path Windows accepts, terminator included. A longer value
// cannot be a folder, so it is not read at all.
constexpr DWORD kFolderCapacityUnits = 32768;
// An endpoint id is some sixty characters; the core takes none longer than
// 1024, so a longer value is not read at all.
constexpr DWORD kAudioDeviceIdCapacityUnits = 1024 + 1;

RegistryKeyPtr OpenKey(const std::u16string& path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path), 0, access, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return RegistryKeyPtr(key);
}

RegistryKeyPtr CreateKey(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return RegistryKeyPtr(key);
}

// A REG_DWORD as its unsigned value; anything else, a short or long one
// included, counts as absent.
std::optional<int64_t> ReadDword(HKEY key, const wchar_t* name) {
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD sizeBytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &sizeBytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || sizeBytes != sizeof value) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

// A REG_SZ up to its first terminator. The registry does not promise one,
// nor an even byte count, so the buffer keeps a zero unit past whatever
// the read filled.
std::optional<std::u16string> ReadString(HKEY key, const wchar_t* name, DWORD capacityUnits) {
    std::vector<char16_t> buffer(capacityUnits + 1, u'\0');
    DWORD type = REG_NONE;
    DWORD sizeBytes = capacityUnits * sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &sizeBytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    const size_t filledUnits = sizeBytes / sizeof(char16_t);
    std::u16string text(buffer.data(), filledUnits);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

void WriteString(HKEY key, const wchar_t* name, std::u16string_view value) {
    const std::u16string text(value);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

void WriteDword(HKEY key, const wchar_t* name, int32_t value) {
    const auto raw = static_cast<DWORD>(value);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&raw), sizeof raw);
}

}  // namespace

RegistrySettingsStore::RegistrySettingsStore(std::u16string keyPath)
    : keyPath_(std::move(keyPath)) {}

StoredSettings RegistrySettingsStore::load() {
    const RegistryKeyPtr key = OpenKey(keyPath_, KEY_QUERY_VALUE);
    if (!key) {
        return {};
    }
    return {ReadDword(key.get(), kResolutionValue), ReadDword(key.get(), kAudioDeviceValue),
            ReadDword(key.get(), kWebcamPositionValue),
            ReadString(key.get(), kOutputFolderValue, kFolderCapacityUnits),
            ReadString(key.get(), kAudioDeviceIdValue, kAudioDeviceIdCapacityUnits)};
}

void RegistrySettingsStore::saveSettings(const AppSettings& settings) {
    const RegistryKeyPtr key = CreateKey(keyPath_);
    if (!key) {
        return;
    }
    WriteDword(key.get(), kResolutionValue, settings.resolutionIndex);
    WriteDword(key.get(), kAudioDeviceValue, settings.audioDeviceIndex);
    WriteDword(key.get(), kWebcamPositionValue, settings.webcamPosition);
    // "No Audio", or an input known only by its row, keeps no identity.
    if (settings.audioDeviceId.empty()) {
        RegDeleteValueW(key.get(), kAudioDeviceIdValue);
    } else {
        WriteString(key.get(), kAudioDeviceIdValue, settings.audioDeviceId);
    }
}

void RegistrySettingsStore::saveOutputFolder(std::u16string_view folder) {
    const RegistryKeyPtr key = CreateKey(keyPath_);
    if (!key) {
        return;
    }
    WriteString(key.get(), kOutputFolderValue, folder);
}

}  // namespace kestrelia
