#pragma once

#include <string>
#include <string_view>

#include "core/update/update_flow.h"

namespace kestrelia {

// Under HKEY_CURRENT_USER; tests pass a key of their own.
inline constexpr std::wstring_view kUpdateRegistryKey = L"SOFTWARE\\Kestrelia\\Update";

// The version whose installer was last launched: empty when the key or the
// value is missing or unreadable. Whatever the value's type or size, it is
// its text up to the first NUL, cut to kAcknowledgedVersionMaxUnits units.
std::u16string ReadAcknowledgedVersion(std::wstring_view keyPath = kUpdateRegistryKey);

// Records the version as a REG_SZ, creating the key when needed. A failure
// is ignored: the same version is then offered again at the next start.
class RegistryAcknowledgedVersionStore final : public AcknowledgedVersionStore {
  public:
    explicit RegistryAcknowledgedVersionStore(std::wstring_view keyPath = kUpdateRegistryKey)
        : keyPath_(keyPath) {}
    void saveAcknowledgedVersion(std::u16string_view version) override;

  private:
    std::wstring keyPath_;
};

}  // namespace kestrelia
