/*
 * Sets, reads, checks and deletes values under the program's settings key in HKEY_CURRENT_USER.
 * Each call opens and closes its own handle, so nothing is held between calls.
 */
#include "program_settings_key.h"

namespace kestrelia::test_support {
namespace {

constexpr wchar_t kKeyPath[] = L"SOFTWARE\\Kestrelia\\Settings";

// Creates the key when it is missing; false when either creating it or setting the value fails.
bool SetValue(const wchar_t* name, DWORD type, const void* data, DWORD sizeBytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status =
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), sizeBytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

}  // namespace

bool ProgramSettingsKey::setNumber(const wchar_t* name, DWORD value) const {
    return SetValue(name, REG_DWORD, &value, sizeof value);
}

bool ProgramSettingsKey::setText(const wchar_t* name, const std::wstring& value) const {
    // The size counts the terminating null, so "ab" takes 3 * 2 = 6 bytes.
    return SetValue(name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::optional<DWORD> ProgramSettingsKey::number(const wchar_t* name) const {
    DWORD value = 0;
    DWORD sizeBytes = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kKeyPath, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &sizeBytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool ProgramSettingsKey::exists() const {
    HKEY key = nullptr;
    // Opened only to see whether it is there.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

void ProgramSettingsKey::remove() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);  // the key itself included
}

}  // namespace kestrelia::test_support
