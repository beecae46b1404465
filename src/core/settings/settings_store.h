#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dialogs/settings_choices.h"

namespace kestrelia {

// What the store held at start-up. A value that is missing, of the wrong
// type or unreadable is absent; its range is checked by the reader below.
struct StoredSettings {
    std::optional<int64_t> resolutionIndex;
    std::optional<int64_t> audioDeviceIndex;
    std::optional<int64_t> webcamPosition;
    std::optional<std::u16string> outputFolder;
    // The chosen audio input's identity, where the store keeps one.
    std::optional<std::u16string> audioDeviceId;
};

// Where the user's choices outlive the process: the registry on Windows, a
// settings file elsewhere. Each save is complete or absent, never half
// written. Failures are silent: the choices still hold for this run.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual StoredSettings load() = 0;
    virtual void saveSettings(const AppSettings& settings) = 0;
    virtual void saveOutputFolder(std::u16string_view folder) = 0;
};

// The settings to start with: each stored value that is out of its range
// falls back to its own default, the others are kept.
AppSettings SettingsFromStore(const StoredSettings& stored);

// The folder to start with: the stored one while it still exists, else the
// default.
std::u16string OutputFolderFromStore(const StoredSettings& stored, bool storedFolderExists,
                                     std::u16string defaultFolder);

}  // namespace kestrelia
