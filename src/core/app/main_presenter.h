#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/duration.h"
#include "app/main_view.h"
#include "audio/sound_control.h"
#include "capture/capture_region.h"
#include "capture/recording_control.h"
#include "dialogs/settings_choices.h"
#include "settings/settings_store.h"
#include "update/update_decision.h"
#include "update/update_flow.h"
#include "webcam/webcam_preview.h"
#include "webcam/webcam_toggle.h"

namespace kestrelia {

// What the control window starts with.
struct PresenterStart {
    std::u16string outputFolder;
    CaptureRegion region;
    AppSettings settings;  // as remembered from the last run
};

// The control window's behaviour: turns commands into engine calls and keeps
// the status display, the tray and the toggles up to date through MainView.
// Runs on the user-interface thread only.
class MainPresenter {
  public:
    MainPresenter(MainView& view, Desktop& desktop, RecordingControl& engine, WebcamPreview& webcam,
                  SettingsStore& store, AcknowledgedVersionStore& acknowledged,
                  PresenterStart start);

    // The window exists with all its controls and the tray icon.
    void onCreated();
    // A command id from a button, a menu, an accelerator or the tray. False
    // for ids that are not commands of the control window.
    bool onCommand(uint16_t commandId);
    // The one-second duration timer.
    void onDurationTimer();
    void onMinimized();
    void onTrayDoubleClick();
    // The webcam preview ended by itself, e.g. its camera was unplugged.
    void onWebcamLost();
    // The start-up check found an update to offer: the prompt, the download
    // and the installer. Once the installer runs the program ends as Exit
    // would, finishing a running recording first.
    void onUpdateAvailable(const UpdateInfo& offer);
    // The window is going away: the webcam preview is stopped, then a
    // running recording is finished.
    void onDestroyed();

    const CaptureRegion& captureRegion() const { return region_; }
    const std::u16string& outputFolder() const { return outputFolder_; }
    bool microphoneEnabled() const { return microphoneEnabled_; }
    bool webcamEnabled() const { return webcam_.enabled(); }
    const AppSettings& settings() const { return settings_; }

    // Where recordings get their sound; null (the default) records none.
    // Set once, before the first command.
    void setSound(SoundControl* sound) { sound_ = sound; }

  private:
    void updateStatusDisplay();
    // Each returns the warning to show once the status is up to date.
    std::optional<std::u16string> startRecording();
    std::optional<std::u16string> stopRecording();
    // Readies the chosen input for the next recording; the box to show when
    // it is not there.
    std::optional<std::u16string> prepareSound();
    void selectRegion();
    void showWebcamOutcome(const WebcamToggleOutcome& outcome);
    void openSettings();
    void openAbout();

    MainView& view_;
    Desktop& desktop_;
    RecordingControl& engine_;
    std::u16string outputFolder_;
    CaptureRegion region_;  // changed only while Idle
    DisplayClock clock_;
    std::u16string recordingPath_;  // the file of the current or last recording
    bool microphoneEnabled_ = true;
    SoundControl* sound_ = nullptr;
    WebcamToggle webcam_;
    SettingsStore& store_;
    AcknowledgedVersionStore& acknowledged_;
    AppSettings settings_;
    // The windows run in nested loops, from which their command can come
    // again: it then raises the open window instead.
    bool settingsOpen_ = false;
    bool aboutOpen_ = false;
    // Opening the sound's input and the desktop's question run in nested
    // loops too; a Record that comes meanwhile belongs to the start under way.
    bool recordStarting_ = false;
};

}  // namespace kestrelia
