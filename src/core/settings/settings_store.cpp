#include "core/settings/settings_store.h"

#include <utility>

namespace kestrelia {

namespace {

// Far more inputs than a machine has; the list shows the last device for
// any index past its end, so the bound only turns away garbage.
constexpr int64_t kMaxStoredAudioDeviceIndex = 1024;
constexpr size_t kMaxStoredAudioDeviceIdLength = 1024;

int32_t InRangeOrDefault(const std::optional<int64_t>& stored, int64_t last) {
    if (!stored || *stored < 0 || *stored > last) {
        return 0;
    }
    return static_cast<int32_t>(*stored);
}

}  // namespace

AppSettings SettingsFromStore(const StoredSettings& stored) {
    AppSettings settings{
        InRangeOrDefault(stored.resolutionIndex, static_cast<int64_t>(kResolutionRows.size()) - 1),
        InRangeOrDefault(stored.audioDeviceIndex, kMaxStoredAudioDeviceIndex),
        InRangeOrDefault(stored.webcamPosition,
                         static_cast<int64_t>(kWebcamPositionRows.size()) - 1),
        {}};
    // An identity goes with a chosen input only; one longer than any
    // server's name is damage.
    if (settings.audioDeviceIndex > 0 && stored.audioDeviceId &&
        stored.audioDeviceId->size() <= kMaxStoredAudioDeviceIdLength) {
        settings.audioDeviceId = *stored.audioDeviceId;
    }
    return settings;
}

std::u16string OutputFolderFromStore(const StoredSettings& stored, bool storedFolderExists,
                                     std::u16string defaultFolder) {
    if (stored.outputFolder && !stored.outputFolder->empty() && storedFolderExists) {
        return *stored.outputFolder;
    }
    return defaultFolder;
}

}  // namespace kestrelia
