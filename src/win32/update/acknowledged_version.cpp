#include "win32/update/acknowledged_version.h"

#include <windows.h>

#include <vector>

#include "core/update/update_decision.h"
#include "win32/update/registry_key.h"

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
    // The stored type is not looked at: a value that is not text still reads
    // as whatever units its bytes make, up to a NUL, and never more than the
    // comparison takes.
    std::vector<char16_t> units(kAcknowledgedVersionMaxUnits, u'\0');
    DWORD sizeBytes = static_cast<DWORD>(units.size() * sizeof(char16_t));
    LSTATUS status = RegQueryValueExW(key.get(), kValueName, nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(units.data()), &sizeBytes);
    if (status == ERROR_MORE_DATA) {
        // Windows leaves a buffer that is too small undefined and Wine leaves
        // it empty, so a long value is read whole and then cut: it compares
        // by its first units on every system.
        units.assign(sizeBytes / sizeof(char16_t) + 1, u'\0');
        sizeBytes = static_cast<DWORD>(units.size() * sizeof(char16_t));
        status = RegQueryValueExW(key.get(), kValueName, nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(units.data()), &sizeBytes);
    }
    if (status != ERROR_SUCCESS) {
        return {};
    }
    return std::u16string(AcknowledgedVersionPrefix({units.data(), units.size()}));
}

void RegistryAcknowledgedVersionStore::saveAcknowledgedVersion(std::u16string_view version) {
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
