#include "core/app/main_presenter.h"

#include "core/app/sound_messages.h"

#include <utility>

#include "core/app/commands.h"
#include "core/app/recording_messages.h"
#include "core/app/recording_start.h"
#include "core/app/status_display.h"

namespace kestrelia {

namespace {

constexpr int32_t kHideBeforeSelectionMs = 100;
// How long quitting waits, out of sight, for a file being completed.
constexpr int64_t kQuitFinishWaitMs = 60'000;

}  // namespace

MainPresenter::MainPresenter(MainView& view, Desktop& desktop, RecordingControl& engine,
                             WebcamPreview& webcam, SettingsStore& store,
                             AcknowledgedVersionStore& acknowledged, PresenterStart start)
    : view_(view),
      desktop_(desktop),
      engine_(engine),
      outputFolder_(std::move(start.outputFolder)),
      region_(start.region),
      webcam_(webcam),
      store_(store),
      acknowledged_(acknowledged),
      settings_(start.settings) {}

void MainPresenter::onCreated() {
    // Made now, with its parents, so that the folder the field shows exists.
    // An empty field means none was found, which Record says.
    if (!outputFolder_.empty()) {
        desktop_.createFolder(outputFolder_);
    }
    updateStatusDisplay();
}

bool MainPresenter::onCommand(uint16_t commandId) {
    const RecordingState state = engine_.state();
    switch (commandId) {
        case kCommandRecord:
            // The next recording waits for the file of the last one.
            if (recordStarting_ || state == RecordingState::Finishing) {
                return true;
            }
            if (state == RecordingState::Idle) {
                beginRecording();
            } else {
                stopRecording();
            }
            return true;
        case kCommandPauseResume:
            if (state == RecordingState::Recording) {
                engine_.pause();
            } else if (state == RecordingState::Paused) {
                engine_.resume();
            }
            updateStatusDisplay();
            return true;
        case kCommandSelectRegion:
            if (state == RecordingState::Idle && !recordStarting_) {
                selectRegion();
                updateStatusDisplay();
            }
            return true;
        case kCommandFullScreen:
            if (state == RecordingState::Idle && !recordStarting_) {
                region_ = desktop_.primaryScreen();
                updateStatusDisplay();
            }
            return true;
        case kCommandMicrophone:
            microphoneEnabled_ = !microphoneEnabled_;
            if (sound_ != nullptr) {
                sound_->setMuted(!microphoneEnabled_);
            }
            view_.setMicrophoneImage(microphoneEnabled_ ? ButtonImage::MicrophoneOn
                                                        : ButtonImage::MicrophoneOff);
            return true;
        case kCommandBrowse:
            // The start under way records into the folder it was pressed for.
            if (recordStarting_) {
                return true;
            }
            if (auto choice = view_.chooseFolder()) {
                // Recording into another folder than the one picked, under
                // a name the user never chose, would lose the recording.
                if (choice->nameNotCarried) {
                    view_.showWarning(FolderNameNotCarriedText(choice->folder));
                    return true;
                }
                view_.setFolderFieldText(choice->folder);
                outputFolder_ = std::move(choice->folder);
                store_.saveOutputFolder(outputFolder_);
            }
            return true;
        case kCommandExit:
        case kCommandTrayExit:
            view_.closeWindow();
            return true;
        case kCommandTrayShow:
            view_.restoreWindow();
            return true;
        case kCommandTrayHide:
            view_.hideWindow();
            return true;
        case kCommandWebcam:
            showWebcamOutcome(webcam_.press(settings_.webcamPosition));
            return true;
        case kCommandGeneralSettings:
            openSettings();
            return true;
        case kCommandAbout:
            openAbout();
            return true;
        default:
            return false;
    }
}

void MainPresenter::onDurationTimer() {
    const RecordingState state = engine_.state();
    if ((state == RecordingState::Recording || state == RecordingState::Paused) &&
        engine_.failure() != CaptureError::Ok) {
        // The file could take no more frames: end the recording with what it
        // has, as a stop would, and say so once the file is complete.
        stopRecording();
        return;
    }
    if (const auto tick = ComputeTimerTick(clock_, desktop_.tickCountMs())) {
        view_.setTrayDurationEntry(tick->durationEntry);
        view_.setStatusCaption(tick->statusCaption);
    }
}

void MainPresenter::onMinimized() {
    view_.hideWindow();
}

void MainPresenter::onTrayDoubleClick() {
    view_.restoreWindow();
}

void MainPresenter::onWebcamLost() {
    showWebcamOutcome(webcam_.onPreviewLost());
}

void MainPresenter::onUpdateAvailable(const UpdateInfo& offer) {
    if (RunUpdateFlow(offer, view_, acknowledged_) == UpdateFlowEnd::Installed) {
        // The installer replaces this program. Closing the window stops the
        // webcam and finishes a recording before the program ends.
        view_.closeWindow();
    }
}

void MainPresenter::onRecordingFinished() {
    // One notice comes for each file; a file already taken in by a stop
    // leaves the engine Idle or recording the next one, and changes nothing.
    if (engine_.state() != RecordingState::Idle && engine_.completeStop(0)) {
        showRecordingEnded();
    }
}

bool MainPresenter::onDestroyed() {
    view_.stopDurationTimer();
    // The overlay goes first: finishing the file may take seconds, and the
    // camera is released without waiting for that.
    webcam_.shutDown();
    if (recordStarting_ && sound_ != nullptr) {
        // An input still opening is given up; it is let go once it opens.
        sound_->prepare({});
        recordStarting_ = false;
    }
    if (engine_.state() == RecordingState::Idle) {
        return true;
    }
    // Quitting waits for the file with the window out of sight, since the
    // window cannot answer meanwhile. An encoder that hangs must not keep
    // the program alive for ever: after the wait the file is left as it
    // stands, playable up to its last fragment, for the next start's
    // recovery to complete.
    engine_.requestStop();
    if (engine_.completeStop(0)) {
        return true;
    }
    view_.hideWindow();
    return engine_.completeStop(kQuitFinishWaitMs);
}

void MainPresenter::openSettings() {
    if (settingsOpen_) {
        view_.raiseSettingsDialog();
        return;
    }
    settingsOpen_ = true;
    PendingSettings pending = OpenPendingSettings(settings_, desktop_.audioInputs());
    view_.runSettingsDialog(pending);
    settingsOpen_ = false;
    if (!pending.applied) {
        return;
    }
    settings_ = SettingsAfterClosing(settings_, pending);
    store_.saveSettings(settings_);
    webcam_.onSettingsApplied(settings_.webcamPosition);
}

void MainPresenter::openAbout() {
    if (aboutOpen_) {
        view_.raiseAboutDialog();
        return;
    }
    aboutOpen_ = true;
    view_.runAboutDialog(MakeAboutTexts(desktop_.localTime().year, desktop_.productDescription()));
    aboutOpen_ = false;
}

void MainPresenter::showWebcamOutcome(const WebcamToggleOutcome& outcome) {
    // Dimmed before the box, which waits for the user, so that a preview
    // lost on the way does not look switched on meanwhile.
    view_.setButtonImage(ImageButton::Webcam, outcome.image);
    if (outcome.warning) {
        view_.showWebcamWarning(*outcome.warning);
    }
}

void MainPresenter::updateStatusDisplay() {
    const StatusUpdate update = ComputeStatus(engine_.state(), clock_, desktop_.tickCountMs());
    clock_ = update.clock;
    const StatusView& shown = update.view;
    view_.setButtonImage(ImageButton::Record, shown.recordImage);
    view_.setButtonImage(ImageButton::PauseResume, shown.pauseImage);
    view_.setFolderControlsEnabled(shown.folderControlsEnabled);
    if (shown.timer == TimerCommand::Start) {
        view_.startDurationTimer();
    } else if (shown.timer == TimerCommand::Kill) {
        view_.stopDurationTimer();
    }
    view_.setStatusCaption(shown.caption);
    view_.setTrayTooltip(shown.tooltip);
}

void MainPresenter::beginRecording() {
    // The field, not the remembered folder, is what the user sees.
    startFolder_ = view_.folderFieldText();
    if (startFolder_.empty()) {
        updateStatusDisplay();
        view_.showWarning(NoOutputFolderText());
        return;
    }
    desktop_.createFolder(startFolder_);
    clock_.startTick = 0;
    recordStarting_ = true;
    // A missing input or encoder means a recording without sound, never none.
    switch (prepareSound()) {
        case SoundPreparation::Ready:
            finishRecordingStart(std::nullopt);
            return;
        case SoundPreparation::InputMissing:
            finishRecordingStart(SoundInputUnavailableText());
            return;
        case SoundPreparation::Opening:
            return;  // onSoundOpened goes on
    }
}

void MainPresenter::onSoundOpened() {
    if (!recordStarting_ || sound_ == nullptr) {
        return;
    }
    const std::optional<bool> opened = sound_->takeOpened();
    if (!opened) {
        return;
    }
    finishRecordingStart(*opened ? std::nullopt
                                 : std::optional<std::u16string>(SoundInputUnavailableText()));
}

void MainPresenter::finishRecordingStart(std::optional<std::u16string> warning) {
    // A start that fails leaves the engine Idle; the user is told why.
    const RecordingStart start = StartRecordingInFolder(engine_, region_, startFolder_,
                                                        desktop_.localTime(), desktop_.pathStyle());
    if (start.result != CaptureError::Ok) {
        if (sound_ != nullptr) {
            // The input opened for it would otherwise go on capturing until
            // the next start.
            sound_->prepare({});
        }
        warning = StartFailureText(start.result);
    } else {
        recordingPath_ = start.path;
        if (sound_ != nullptr && sound_->outcome() == AudioOutcome::EncoderUnavailable) {
            warning = SoundEncoderUnavailableText();
        }
    }
    recordStarting_ = false;
    updateStatusDisplay();
    if (warning) {
        view_.showWarning(*warning);
    }
}

SoundPreparation MainPresenter::prepareSound() {
    if (sound_ == nullptr) {
        return SoundPreparation::Ready;
    }
    std::u16string inputId;
    if (settings_.audioDeviceIndex > 0) {
        inputId = settings_.audioDeviceId;
        // Settings stored before identities were kept know only the row.
        if (inputId.empty()) {
            const std::vector<AudioInputEntry> inputs = desktop_.audioInputs();
            const auto row = static_cast<size_t>(settings_.audioDeviceIndex);
            if (row <= inputs.size()) {
                inputId = inputs[row - 1].id;
            }
        }
    }
    sound_->setMuted(!microphoneEnabled_);
    const SoundPreparation prepared = sound_->prepare(inputId);
    if (settings_.audioDeviceIndex > 0 && inputId.empty()) {
        return SoundPreparation::InputMissing;  // its row is gone from the list
    }
    return prepared;
}

void MainPresenter::stopRecording() {
    engine_.requestStop();
    clock_.startTick = 0;
    // An engine may have the file complete already; else its notice comes.
    if (engine_.completeStop(0)) {
        showRecordingEnded();
    } else {
        updateStatusDisplay();
    }
}

void MainPresenter::showRecordingEnded() {
    updateStatusDisplay();
    if (const std::optional<std::u16string> warning = recordingEndedWarning()) {
        view_.showWarning(*warning);
    }
}

std::optional<std::u16string> MainPresenter::recordingEndedWarning() const {
    // A failure that ended the recording early, or that completing the file
    // met; or a file that its path no longer holds.
    const CaptureError failure = engine_.failure();
    if (engine_.outputMoved()) {
        return MovedRecordingText(failure);
    }
    if (failure != CaptureError::Ok) {
        return RecordingEndedText(failure, recordingPath_);
    }
    if (sound_ != nullptr && sound_->outcome() == AudioOutcome::InputFailed) {
        return SoundInputFailedText();
    }
    return std::nullopt;
}

void MainPresenter::selectRegion() {
    view_.hideWindow();
    desktop_.sleepMs(kHideBeforeSelectionMs);  // let the window leave the screen first
    if (const auto selection = view_.selectRegion(); selection && IsUsableSelection(*selection)) {
        region_ = RegionFromSelection(*selection);
    }
    view_.showWindow();
}

}  // namespace kestrelia
