#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs/settings_choices.h"

namespace kestrelia {

// The copy of the settings that the settings window edits. Only "Apply
// Settings" sets `applied`; the owner then copies the values back.
struct PendingSettings {
    int32_t resolutionIndex = 0;
    int32_t audioDeviceIndex = 0;
    int32_t webcamPosition = 0;
    bool applied = false;
    // The audio inputs' names, read afresh at each opening, and their
    // identities in the same order (empty where the platform has none).
    std::vector<std::u16string> deviceNames;
    std::vector<std::u16string> deviceIds;
    std::u16string audioDeviceId;
};

// The row of each list, as the window shows or the user left them; a list
// without a selection holds kNoSelection.
struct SettingsRows {
    int32_t resolution = 0;
    int32_t audio = 0;
    int32_t webcamPosition = 0;

    friend bool operator==(const SettingsRows&, const SettingsRows&) = default;
};

PendingSettings OpenPendingSettings(const AppSettings& settings,
                                    std::vector<std::u16string> deviceNames);
PendingSettings OpenPendingSettings(const AppSettings& settings,
                                    const std::vector<AudioInputEntry>& inputs);

// "No Audio", then the device names in their order, duplicates kept.
std::vector<std::u16string> AudioRows(const std::vector<std::u16string>& deviceNames);

// The rows selected when the window opens: the audio input's row is where
// its identity is now, however the list was reordered or grew; without
// one found there, the resolution and audio rows fall back to their last
// row; the corner is taken as stored.
SettingsRows InitialRows(const PendingSettings& pending);

// "Apply Settings": takes the rows the user left, no selection as 0, and
// the identity of the chosen input.
void ApplyRows(PendingSettings& pending, const SettingsRows& selected);

// What the settings become once the window has closed.
AppSettings SettingsAfterClosing(const AppSettings& before, const PendingSettings& pending);

}  // namespace kestrelia
