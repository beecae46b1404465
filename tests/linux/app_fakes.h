#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app/main_view.h"
#include "core/dialogs/dialog_texts.h"
#include "core/settings/settings_store.h"
#include "core/update/update_flow.h"
#include "core/webcam/webcam_preview.h"
#include "core/webcam/webcam_texts.h"
#include "fake_recording_control.h"

namespace kestrelia {

// A desktop with a clock the test moves and no waiting.
class FakeDesktop final : public Desktop {
  public:
    // Time moves only when the test changes tickMs, because sleepMs returns at once.
    uint32_t tickCountMs() override { return tickMs; }
    // A fixed local time, so anything derived from it is the same on every run.
    LocalTime localTime() override { return {2026, 3, 4, 5, 6, 7}; }
    void sleepMs(int32_t) override {}
    CaptureRegion primaryScreen() override { return screen; }
    void createFolder(const std::u16string& folder) override { createdFolders.push_back(folder); }
    PathStyle pathStyle() const override { return PathStyle::Posix; }
    // Counts each listing, so a test can tell how often the inputs were enumerated.
    std::vector<std::u16string> audioInputNames() override {
        ++audioListings;
        return audioInputs;
    }
    std::u16string_view productDescription() const override { return kAboutDescriptionLinux; }

    // Starts at 5000 rather than zero.
    uint32_t tickMs = 5000;
    CaptureRegion screen{0, 0, 1920, 1080};
    std::vector<std::u16string> createdFolders;
    std::vector<std::u16string> audioInputs;
    int audioListings = 0;
};

// A store that keeps what is saved in memory.
class FakeSettingsStore final : public SettingsStore {
  public:
    // Always returns default StoredSettings; what was saved is never read back.
    StoredSettings load() override { return {}; }
    void saveSettings(const AppSettings& settings) override { saved.push_back(settings); }
    // savedFolder stays empty until the first save, which tells "never saved" apart from a save of
    // an empty folder.
    void saveOutputFolder(std::u16string_view folder) override { savedFolder = folder; }

    std::vector<AppSettings> saved;
    std::optional<std::u16string> savedFolder;
};

// Remembers the versions acknowledged.
class FakeAcknowledgedStore final : public AcknowledgedVersionStore {
  public:
    void saveAcknowledgedVersion(std::u16string_view version) override {
        saved.emplace_back(version);
    }

    std::vector<std::u16string> saved;
};

// A preview that starts or fails as told and counts its stops.
class FakeWebcam final : public WebcamPreview {
  public:
    // A start result other than Running clears running, even after an earlier successful start.
    WebcamStart start(int32_t) override {
        running = startResult == WebcamStart::Running;
        return startResult;
    }
    void place(int32_t position) override { placedAt.push_back(position); }
    // Each call is counted, even when the preview was not running.
    void stop() override {
        ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }
    std::u16string_view unavailableText() const override { return kWebcamUnavailableTextLinux; }

    WebcamStart startResult = WebcamStart::Running;
    bool running = false;
    int stops = 0;
    std::vector<int32_t> placedAt;
};

}  // namespace kestrelia
