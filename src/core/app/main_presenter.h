#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app/duration.h"
#include "core/app/main_view.h"
#include "core/audio/sound_control.h"
#include "core/capture/capture_region.h"
#include "core/capture/recording_control.h"
#include "core/dialogs/settings_choices.h"
#include "core/settings/settings_store.h"
#include "core/update/update_decision.h"
#include "core/update/update_flow.h"
#include "core/webcam/webcam_preview.h"
#include "core/webcam/webcam_toggle.h"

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
    // The sound's input that a Record is waiting for has opened, failed or
    // been given up on (see SoundControl::prepare); the recording starts.
    void onSoundOpened();
    // The webcam preview ended by itself, e.g. its camera was unplugged.
    void onWebcamLost();
    // The start-up check found an update to offer: the prompt, the download
    // and the installer. Once the installer runs the program ends as Exit
    // would, finishing a running recording first.
    void onUpdateAvailable(const UpdateInfo& offer);
    // The file of a recording that ended, stopped or by a failure, is
    // complete (FinishNotice): the status goes back to Idle and says what
    // went wrong.
    void onRecordingFinished();
    // The window is going away: the webcam preview is stopped, then a
    // running recording is ended and its file completed, which this waits
    // for with the window hidden. False when the file was not complete
    // within a minute: the platform then ends the program at once, leaving
    // the file to the next start's recovery, as tearing the program down
    // under a writer still busy with it could only hang or crash.
    [[nodiscard]] bool onDestroyed();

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
    // Starts a recording into the folder the field shows, once the sound's
    // input is ready, with the box to show about the sound if any.
    void beginRecording();
    void finishRecordingStart(std::optional<std::u16string> warning);
    // Ends the recording; the status shows Finishing until the file is
    // complete, unless it is at once.
    void stopRecording();
    // Once the file is complete: Idle, then the warning if any.
    void showRecordingEnded();
    std::optional<std::u16string> recordingEndedWarning() const;
    // Readies the chosen input for the next recording.
    SoundPreparation prepareSound();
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
    std::u16string startFolder_;    // where the start under way records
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
    // From Record until the recording runs or has failed to start: while the
    // sound's input opens in the background, or in the nested loops of an
    // input opening and of the desktop's question. A Record that comes
    // meanwhile belongs to the start under way, and the region and folder
    // stay as they were when it was pressed.
    bool recordStarting_ = false;
};

}  // namespace kestrelia
