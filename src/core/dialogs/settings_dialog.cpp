/*
 * Carries the settings window's state from opening to closing. OpenPendingSettings copies the
 * stored settings and the current audio inputs, InitialRows picks the rows to show, ApplyRows
 * takes back the user's rows, and SettingsAfterClosing keeps or replaces the stored settings.
 * Audio row 0 is "No Audio", so device i sits at row i + 1.
 */
#include "core/dialogs/settings_dialog.h"

#include <algorithm>
#include <utility>

namespace kestrelia {

PendingSettings OpenPendingSettings(const AppSettings& settings,
                                    std::vector<std::u16string> deviceNames) {
    PendingSettings pending;
    pending.resolutionIndex = settings.resolutionIndex;
    pending.audioDeviceIndex = settings.audioDeviceIndex;
    pending.webcamPosition = settings.webcamPosition;
    pending.deviceNames = std::move(deviceNames);
    pending.audioDeviceId = settings.audioDeviceId;
    return pending;
}

// Splits the entries into names and ids in the same order, so that deviceIds[i] identifies
// deviceNames[i].
PendingSettings OpenPendingSettings(const AppSettings& settings,
                                    const std::vector<AudioInputEntry>& inputs) {
    std::vector<std::u16string> names;
    std::vector<std::u16string> ids;
    for (const AudioInputEntry& input : inputs) {
        names.push_back(input.name);
        ids.push_back(input.id);
    }
    // The names-only overload leaves deviceIds empty; the ids are filled in after it.
    PendingSettings pending = OpenPendingSettings(settings, std::move(names));
    pending.deviceIds = std::move(ids);
    return pending;
}

std::vector<std::u16string> AudioRows(const std::vector<std::u16string>& deviceNames) {
    std::vector<std::u16string> rows;
    rows.reserve(deviceNames.size() + 1);
    rows.emplace_back(kNoAudioRow);
    rows.insert(rows.end(), deviceNames.begin(), deviceNames.end());
    return rows;
}

SettingsRows InitialRows(const PendingSettings& pending) {
    // One more than the devices for the "No Audio" row: three devices give rows 0 to 3.
    const auto audioRowCount = static_cast<int32_t>(pending.deviceNames.size() + 1);
    // An empty identity, or one no longer among the inputs, falls back to the stored row.
    if (!pending.audioDeviceId.empty()) {
        const auto& ids = pending.deviceIds;
        if (const auto found = std::find(ids.begin(), ids.end(), pending.audioDeviceId);
            found != ids.end()) {
            return {ClampedInitialRow(pending.resolutionIndex,
                                      static_cast<int32_t>(kResolutionRows.size())),
                    static_cast<int32_t>(found - ids.begin()) + 1, pending.webcamPosition};
        }
    }
    return {
        ClampedInitialRow(pending.resolutionIndex, static_cast<int32_t>(kResolutionRows.size())),
        ClampedInitialRow(pending.audioDeviceIndex, audioRowCount), pending.webcamPosition};
}

void ApplyRows(PendingSettings& pending, const SettingsRows& selected) {
    pending.resolutionIndex = AppliedValue(selected.resolution);
    pending.audioDeviceIndex = AppliedValue(selected.audio);
    pending.webcamPosition = AppliedValue(selected.webcamPosition);
    // Row 2 picks deviceIds[1]; row 0, no selection, or a row past the known ids stores an empty
    // identity.
    const auto input = static_cast<size_t>(pending.audioDeviceIndex);
    pending.audioDeviceId =
        input > 0 && input <= pending.deviceIds.size() ? pending.deviceIds[input - 1] : u"";
    pending.applied = true;
}

AppSettings SettingsAfterClosing(const AppSettings& before, const PendingSettings& pending) {
    // Closing without Apply keeps every stored value, the audio identity included.
    if (!pending.applied) {
        return before;
    }
    return {pending.resolutionIndex, pending.audioDeviceIndex, pending.webcamPosition,
            pending.audioDeviceId};
}

}  // namespace kestrelia
