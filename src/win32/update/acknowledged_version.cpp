#include "update/acknowledged_version.h"

#include <windows.h>

#include <array>

#include "update/registry_key.h"
#include "update/update_decision.h"

namespace kestrelia {

namespace {

constexpr wchar_t kValueName[] = L"AcknowledgedVersion";

}  // namespace

std::u16string ReadAcknowledgedVersion(std::wstring_view keyPath) {
    const std::wstring terminatedPath(keyPath);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, terminatedPath.c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
        return {};
    }
    const RegistryKey key(opened);
    // The outcome and the stored type are not looked at: a value too long
    // for the buffer, or not text at all, still reads as whatever units the
    // buffer holds, and never past it.
    std::array<char16_t, kAcknowledgedVersionMaxUnits> units{};
    DWORD sizeBytes = sizeof(units);
    RegQueryValueExW(key.get(), kValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(units.data()),
                     &sizeBytes);
    return std::u16string(AcknowledgedVersionPrefix({units.data(), units.size()}));
}

void RegistryAcknowledgedVersionStore::save(std::u16string_view version) {
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &created, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const RegistryKey key(created);
    const std::u16string terminated(version);
    const auto sizeBytes = static_cast<DWORD>((terminated.size() + 1) * sizeof(char16_t));
    RegSetValueExW(key.get(), kValueName, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(terminated.c_str()), sizeBytes);
}

}  // namespace kestrelia
