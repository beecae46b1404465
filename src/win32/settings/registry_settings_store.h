#pragma once

#include <string>
#include <string_view>

#include "core/settings/settings_store.h"

namespace kestrelia {

// Below HKEY_CURRENT_USER.
inline constexpr std::u16string_view kSettingsRegistryKey = u"SOFTWARE\\Kestrelia\\Settings";

// The user's choices in the registry: REG_DWORD ResolutionIndex,
// AudioDeviceIndex and WebcamPosition, REG_SZ OutputFolder and
// AudioDeviceId (the chosen input's endpoint id, absent without one). Values are read
// raw (range rules are the core's) and written one by one, so a crash
// between two writes leaves each value whole, old or new.
class RegistrySettingsStore final : public SettingsStore {
  public:
    // keyPath below HKEY_CURRENT_USER; tests pass a key of their own.
    explicit RegistrySettingsStore(std::u16string keyPath = std::u16string(kSettingsRegistryKey));

    StoredSettings load() override;
    void saveSettings(const AppSettings& settings) override;
    void saveOutputFolder(std::u16string_view folder) override;

  private:
    std::u16string keyPath_;
};

}  // namespace kestrelia
