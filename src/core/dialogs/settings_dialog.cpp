#include "dialogs/settings_dialog.h"

#include <utility>

namespace kestrelia {

PendingSettings OpenPendingSettings(const AppSettings& settings,
                                    std::vector<std::u16string> deviceNames) {
    return {settings.resolutionIndex, settings.audioDeviceIndex, settings.webcamPosition, false,
            std::move(deviceNames)};
}

std::vector<std::u16string> AudioRows(const std::vector<std::u16string>& deviceNames) {
    std::vector<std::u16string> rows;
    rows.reserve(deviceNames.size() + 1);
    rows.emplace_back(kNoAudioRow);
    rows.insert(rows.end(), deviceNames.begin(), deviceNames.end());
    return rows;
}

SettingsRows InitialRows(const PendingSettings& pending) {
    const auto audioRowCount = static_cast<int32_t>(pending.deviceNames.size() + 1);
    return {
        ClampedInitialRow(pending.resolutionIndex, static_cast<int32_t>(kResolutionRows.size())),
        ClampedInitialRow(pending.audioDeviceIndex, audioRowCount), pending.webcamPosition};
}

void ApplyRows(PendingSettings& pending, const SettingsRows& selected) {
    pending.resolutionIndex = AppliedValue(selected.resolution);
    pending.audioDeviceIndex = AppliedValue(selected.audio);
    pending.webcamPosition = AppliedValue(selected.webcamPosition);
    pending.applied = true;
}

AppSettings SettingsAfterClosing(const AppSettings& before, const PendingSettings& pending) {
    if (!pending.applied) {
        return before;
    }
    return {pending.resolutionIndex, pending.audioDeviceIndex, pending.webcamPosition};
}

}  // namespace kestrelia
