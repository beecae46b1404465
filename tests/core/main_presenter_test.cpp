/*
 * Drives MainPresenter through scripted fakes of its view, desktop, recording engine, webcam,
 * settings store and sound input, and checks the exact calls it makes. Every fake writes into the
 * FakeView's single log, so a test reads window, engine, sound and store calls as one ordered list
 * of short lines. PresenterFixture wires the fakes and hands references to the presenter. Tests
 * then set fake fields, send commands or notices, and compare the log or the engine's state. Hooks
 * that run inside modal dialogs or inside input preparation stand in for the events a nested loop
 * serves meanwhile, so reentrant commands can be checked too.
 */
#include "core/app/main_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/commands.h"
#include "core/app/recording_start.h"

namespace kestrelia {
namespace {

// Casts each UTF-16 unit to one char, so presenter texts compare as std::string log lines. A unit
// above 0x7F would not come out as UTF-8.
std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());  // the texts here are ASCII
}

// Maps an image to its log name by the enum's underlying value, so the array must keep the
// enumerators' order. Names such as pauseDimmed in the expected displays come from here.
const char* ImageName(ButtonImage image) {
    static const char* const kNames[] = {"record",      "pause",      "resume",   "stop",
                                         "region",      "fullScreen", "micOn",    "micOff",
                                         "pauseDimmed", "webcamOn",   "webcamOff"};
    return kNames[static_cast<int>(image)];
}

// Records every call as one short line, in order.
class FakeView final : public MainView {
  public:
    void setStatusCaption(std::u16string_view caption) override {
        log("caption " + Narrow(caption));
    }
    // The button name is looked up by the ImageButton value in the same way, giving lines like
    // "image record=stop" that the display lists below expect in order.
    void setButtonImage(ImageButton button, ButtonImage image) override {
        static const char* const kButtons[] = {"record", "pause", "mic", "webcam"};
        log(std::string("image ") + kButtons[static_cast<int>(button)] + "=" + ImageName(image));
    }
    // Logged apart from setButtonImage, so a microphone toggle shows as one "mic=..." line with no
    // display redraw around it.
    void setMicrophoneImage(ButtonImage image) override {
        log(std::string("mic=") + ImageName(image));
    }
    void setFolderControlsEnabled(bool enabled) override {
        log(enabled ? "folder on" : "folder off");
    }
    void startDurationTimer() override { log("timer start"); }
    void stopDurationTimer() override { log("timer stop"); }
    void setTrayTooltip(std::u16string_view tooltip) override { log("tip " + Narrow(tooltip)); }
    void setTrayDurationEntry(std::u16string_view entry) override { log("tray " + Narrow(entry)); }
    // Returns whatever setFolderFieldText last stored, so the presenter reads back its own edits;
    // tests may preset it, as the no-folder test empties it.
    std::u16string folderFieldText() override { return folderField; }
    void setFolderFieldText(std::u16string_view folder) override {
        folderField = folder;
        log("field " + Narrow(folder));
    }
    void hideWindow() override { log("hide"); }
    void showWindow() override { log("show"); }
    void restoreWindow() override { log("restore"); }
    void closeWindow() override { log("close"); }
    // Hands back the preset selection; the empty default stands for the user pressing Escape.
    std::optional<ScreenRect> selectRegion() override {
        log("select");
        return selection;
    }
    // An empty chosenFolder, the default, is a cancelled chooser, which the browse-cancelled case
    // expects to log only "browse".
    std::optional<FolderChoice> chooseFolder() override {
        log("browse");
        return chosenFolder;
    }
    void showWarning(std::u16string_view text) override { log("warning " + Narrow(text)); }
    void showWebcamWarning(std::u16string_view text) override {
        log("webcam warning " + Narrow(text));
    }
    // Acts as a modal dialog. It logs the rows InitialRows derives from pending and the number of
    // AudioRows, then runs whileSettingsOpen as what happens while it is open. It changes pending
    // only when appliedRows is set. With stored rows 2,2,1 and one input left, the settings test
    // expects "settings 2,1,1 of 2".
    void runSettingsDialog(PendingSettings& pending) override {
        const SettingsRows shown = InitialRows(pending);
        log("settings " + std::to_string(shown.resolution) + "," + std::to_string(shown.audio) +
            "," + std::to_string(shown.webcamPosition) + " of " +
            std::to_string(AudioRows(pending.deviceNames).size()));
        if (whileSettingsOpen) {
            whileSettingsOpen();
        }
        if (appliedRows) {
            ApplyRows(pending, *appliedRows);
        }
    }
    // Logs the description and the four units from offset 2 of the notice, which the tests compare
    // with the year localTime gave. It then runs whileAboutOpen inside the open dialog.
    void runAboutDialog(const AboutTexts& texts) override {
        log("about " + Narrow(texts.description) + " " + Narrow(texts.notice.substr(2, 4)));
        if (whileAboutOpen) {
            whileAboutOpen();
        }
    }
    void raiseSettingsDialog() override { log("raise settings"); }
    void raiseAboutDialog() override { log("raise about"); }
    // The update text is ignored; only updateAccepted decides whether a download follows.
    bool confirmUpdate(std::u16string_view) override {
        log("update prompt");
        return updateAccepted;
    }
    void showUpdateError(std::u16string_view text) override { log("update error " + Narrow(text)); }
    void showUpdateFailed(std::u16string_view text) override {
        log("update failed " + Narrow(text));
    }
    // Returns the preset outcome whatever the digest; the update test sets the end and the error
    // text per case.
    DownloadOutcome runDownload(const std::u16string& url,
                                const std::optional<Sha256Digest>&) override {
        log("download " + Narrow(url));
        return download;
    }
    // Always reports a launched installer, so the installed case goes on to acknowledge the
    // version and close.
    bool launchInstaller() override {
        log("launch installer");
        return true;
    }

    // Shared sink for every fake, since each holds a reference to this view. Engine, sound, store
    // and window calls therefore interleave in the order the presenter made them.
    void log(std::string line) { calls.push_back(std::move(line)); }

    // Tests clear it between steps so that they compare only the calls one action caused.
    std::vector<std::string> calls;
    // Matches the folder PresenterFixture gives the presenter, so expected paths begin with
    // C:\Rec.
    std::u16string folderField = u"C:\\Rec";
    // A selection is left, top, right, bottom: the region test's {-100,50,300,250} becomes a
    // 400x200 region at -100,50.
    std::optional<ScreenRect> selection;
    std::optional<FolderChoice> chosenFolder;
    std::optional<SettingsRows> appliedRows;  // else the user closes
    std::function<void()> whileSettingsOpen;  // what the user does meanwhile
    std::function<void()> whileAboutOpen;
    bool updateAccepted = true;
    // A succeeded download with no error and empty text, so an accepted update reaches the
    // installer by default.
    DownloadOutcome download{DownloadEnd::Succeeded, DownloadError::None, {}};
};

// Supplies a settable tick and a fixed local time, from which every expected file name in these
// tests is built. Sleeps and folder creation are only logged into the view.
class FakeDesktop final : public Desktop {
  public:
    uint32_t tickCountMs() override { return tick; }
    // Only the year can vary, through the year field; the About test moves it to show the dialog
    // takes the year when it opens.
    LocalTime localTime() override { return {year, 3, 7, 9, 5, 2}; }
    // Logged, not slept, so the region test sees the 100 ms pause between hiding the window and
    // selecting.
    void sleepMs(int32_t durationMs) override { view.log("sleep " + std::to_string(durationMs)); }
    // The 1920x1080 full-screen region that every start without a selection records.
    CaptureRegion primaryScreen() override { return {0, 0, 1920, 1080}; }
    void createFolder(const std::u16string& folder) override {
        view.log("mkdir " + Narrow(folder));
    }
    // Windows style makes the presenter join folder and name with a backslash, as every expected
    // path shows.
    PathStyle pathStyle() const override { return PathStyle::Windows; }
    std::vector<std::u16string> audioInputNames() override { return inputNames; }
    // Identities made from the names: "id:" and the name.
    std::vector<AudioInputEntry> audioInputs() override {
        std::vector<AudioInputEntry> entries;
        for (const std::u16string& name : inputNames) {
            // With no audio at row 0, settings row 2 is the second input here, which the sound
            // test expects to resolve to id:USB when no identity was stored.
            entries.push_back({u"id:" + name, name});
        }
        return entries;
    }
    std::u16string_view productDescription() const override { return u"Screen Recorder for Tests"; }

    explicit FakeDesktop(FakeView& logTo) : view(logTo) {}
    FakeView& view;
    // Default tick; the clock test moves it to 2000 ms before the 32-bit wrap.
    uint32_t tick = 10'000;
    std::vector<std::u16string> inputNames;
    int year = 2026;
};

// Keeps a small state machine of Idle, Recording, Paused and Finishing, which tests may also set
// directly. Every start, stop, pause, resume and wait it is given is logged into the view.
class FakeEngine final : public RecordingControl {
  public:
    // Logs the region and path, then refuses with OutputExists while takenNames lasts, one refusal
    // per call. Only an Ok startResult enters Recording, clears fileComplete and runs onStart. Any
    // other result is returned with the state left as it was.
    CaptureError start(const CaptureRegion& region, const std::u16string& path) override {
        view.log("engine start " + std::to_string(region.left) + "," + std::to_string(region.top) +
                 "," + std::to_string(region.width) + "x" + std::to_string(region.height) + " " +
                 Narrow(path));
        if (takenNames > 0) {
            --takenNames;
            return CaptureError::OutputExists;
        }
        if (startResult == CaptureError::Ok) {
            currentState = RecordingState::Recording;
            fileComplete = false;
            if (onStart) {
                onStart();
            }
        }
        return startResult;
    }
    // Ignored unless recording or paused, so a stop in Idle or Finishing logs nothing. With
    // finishLater the engine stays Finishing until completeStop finds the file complete.
    void requestStop() override {
        if (currentState == RecordingState::Recording || currentState == RecordingState::Paused) {
            view.log("engine stop");
            currentState = finishLater ? RecordingState::Finishing : RecordingState::Idle;
        }
    }
    // As the real engine: a recording that failed completes its file by
    // itself, stopped or not.
    bool completeStop(int64_t waitMs) override {
        // A zero wait only polls: nothing is logged, and the file counts as complete only if the
        // test already said so.
        if (waitMs > 0) {
            view.log("engine wait " + std::to_string(waitMs));
            fileComplete = fileComplete || completesWhileWaitedFor;
        }
        // Any state but Idle, Recording included, falls to Idle once the file is complete. The
        // result tells the presenter whether the recording has ended.
        if (currentState != RecordingState::Idle && fileComplete) {
            currentState = RecordingState::Idle;
        }
        return currentState == RecordingState::Idle;
    }
    // Pause and resume change the state whatever it was; which of them is sent is left to the
    // presenter.
    void pause() override {
        view.log("engine pause");
        currentState = RecordingState::Paused;
    }
    void resume() override {
        view.log("engine resume");
        currentState = RecordingState::Recording;
    }
    RecordingState state() const override { return currentState; }
    // Both reports come from fields the tests set after a start, so the presenter sees them at its
    // next tick, stop or notice.
    CaptureError failure() const override { return currentFailure; }
    bool outputMoved() const override { return moved; }

    explicit FakeEngine(FakeView& logTo) : view(logTo) {}
    FakeView& view;
    RecordingState currentState = RecordingState::Idle;
    CaptureError startResult = CaptureError::Ok;
    CaptureError currentFailure = CaptureError::Ok;
    bool moved = false;             // the file left its path while recorded
    int takenNames = 0;             // starts refused because the file exists
    std::function<void()> onStart;  // after a successful start
    // A stop leaves the engine Finishing until the file is complete, which
    // the test says, or which happens when the presenter waits for it.
    bool finishLater = false;
    // Set by tests to declare the file done; a successful start clears it, so one recording's
    // completion cannot end the next.
    bool fileComplete = false;
    // Only a wait longer than zero turns this into fileComplete, as in the quitting case that
    // completes in time.
    bool completesWhileWaitedFor = false;
};

// Logs into the view's list, so that its calls are ordered with the rest.
class FakeWebcam final : public WebcamPreview {
  public:
    // The preview runs only when startResult is Running, so a failed start leaves it stopped. The
    // logged position is the corner setting the presenter passed.
    WebcamStart start(int32_t position) override {
        view.log("webcam start " + std::to_string(position));
        running = startResult == WebcamStart::Running;
        return startResult;
    }
    void place(int32_t position) override { view.log("webcam place " + std::to_string(position)); }
    void stop() override {
        view.log("webcam stop");
        running = false;
    }
    bool isRunning() const override { return running; }
    // The text of every "webcam warning" line the tests expect.
    std::u16string_view unavailableText() const override { return u"No camera."; }

    explicit FakeWebcam(FakeView& logTo) : view(logTo) {}
    FakeView& view;
    WebcamStart startResult = WebcamStart::Running;
    bool running = false;
};

// Implements both store roles so the fixture can pass one object for each. Loading gives default
// settings, and each save is logged with its values.
class FakeStore final : public SettingsStore, public AcknowledgedVersionStore {
  public:
    StoredSettings load() override { return {}; }
    void saveSettings(const AppSettings& settings) override {
        view.log("save settings " + std::to_string(settings.resolutionIndex) + "," +
                 std::to_string(settings.audioDeviceIndex) + "," +
                 std::to_string(settings.webcamPosition));
    }
    void saveOutputFolder(std::u16string_view folder) override {
        view.log("save folder " + Narrow(folder));
    }
    void saveAcknowledgedVersion(std::u16string_view version) override {
        view.log("acknowledge " + Narrow(version));
    }

    explicit FakeStore(FakeView& logTo) : view(logTo) {}
    FakeView& view;
};

// Scripts the sound input. prepare logs the identity asked for, where an empty one means no input,
// and answers Opening, Ready or InputMissing from the fields below.
class FakeSound final : public SoundControl {
  public:
    SoundPreparation prepare(std::u16string_view inputId) override {
        view.log("sound prepare " + Narrow(inputId));
        if (whilePreparing) {
            whilePreparing();
        }
        // An empty identity never opens in the background, so releasing the input with an empty
        // prepare answers at once even in the background cases.
        if (opensInBackground && !inputId.empty()) {
            return SoundPreparation::Opening;
        }
        return inputThere ? SoundPreparation::Ready : SoundPreparation::InputMissing;
    }
    // Hands out the opening's result once: exchange leaves it empty, so a second take, or one made
    // before the test sets it, gets nullopt.
    std::optional<bool> takeOpened() override {
        view.log("sound take");
        return std::exchange(opened, std::nullopt);
    }
    void setMuted(bool muted) override { view.log(muted ? "sound mute" : "sound unmute"); }
    AudioOutcome outcome() const override { return currentOutcome; }

    explicit FakeSound(FakeView& logTo) : view(logTo) {}
    FakeView& view;
    bool inputThere = true;
    AudioOutcome currentOutcome = AudioOutcome::None;
    // Runs inside prepare, as the events a nested loop serves meanwhile do.
    std::function<void()> whilePreparing;
    // As on Windows: an input opens on a thread of its own, and what became
    // of it is taken once the platform says the opening ended.
    bool opensInBackground = false;
    // Empty until the test decides how the background opening ended.
    std::optional<bool> opened;
};

// Members are built in declaration order, so the view exists before the fakes that log into it,
// and the presenter is built last from references to all of them. The store fills both store
// roles. The presenter starts with folder C:\Rec, the full 1920x1080 screen and the given
// settings.
struct PresenterFixture {
    explicit PresenterFixture(AppSettings settings = {})
        : desktop(view),
          engine(view),
          webcam(view),
          store(view),
          presenter(view, desktop, engine, webcam, store, store,
                    {u"C:\\Rec", {0, 0, 1920, 1080}, settings}) {}
    FakeView view;
    FakeDesktop desktop;
    FakeEngine engine;
    FakeWebcam webcam;
    FakeStore store;
    MainPresenter presenter;
};

// The six calls that redraw the Idle state, in the order the presenter makes them; the recording
// and Saving lists follow the same order with other values.
const std::vector<std::string> kIdleDisplay = {
    "image record=record", "image pause=pauseDimmed", "folder on",
    "timer stop",          "caption Ready to Record", "tip Kestrelia - Ready"};

// Appends rest to a copy of first, to build an expected log from pieces such as a command's own
// calls followed by a redraw.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Each case runs in a fresh fixture with the engine forced into a state and given a start result.
// It sends one command, then checks that onCommand claims it, the logged calls, and the engine
// state afterwards.
TEST(MainPresenter, EachCommandInEachStateMakesItsEngineAndViewCalls) {
    const std::vector<std::string> recordingDisplay = {
        "image record=stop", "image pause=pause",           "folder off",
        "timer start",       "caption Recording: 00:00:00", "tip Kestrelia - Recording"};
    struct Case {
        const char* name;
        RecordingState state;
        uint16_t command;
        CaptureError startResult;
        std::vector<std::string> calls;
        RecordingState after;
    };
    // A start creates the folder and builds the name before calling the engine, and a failed start
    // redraws Idle before its warning. A region select while idle hides the window, waits 100 ms,
    // selects and shows it again. Region and full screen log nothing outside Idle, and the
    // microphone only changes its image. Exit only closes the window, even while recording.
    const Case cases[] = {
        {"start", RecordingState::Idle, kCommandRecord, CaptureError::Ok,
         Then(
             {"mkdir C:\\Rec", "engine start 0,0,1920x1080 C:\\Rec\\Kestrelia_20260307_090502.mp4"},
             recordingDisplay),
         RecordingState::Recording},
        {"start fails", RecordingState::Idle, kCommandRecord, CaptureError::OutputUnwritable,
         Then(Then({"mkdir C:\\Rec",
                    "engine start 0,0,1920x1080 C:\\Rec\\Kestrelia_20260307_090502.mp4"},
                   kIdleDisplay),
              {"warning The recording could not start because the output folder is not "
               "writable."}),
         RecordingState::Idle},
        {"stop", RecordingState::Recording, kCommandRecord, CaptureError::Ok,
         Then({"engine stop"}, kIdleDisplay), RecordingState::Idle},
        {"stop while paused", RecordingState::Paused, kCommandRecord, CaptureError::Ok,
         Then({"engine stop"}, kIdleDisplay), RecordingState::Idle},
        {"pause",
         RecordingState::Recording,
         kCommandPauseResume,
         CaptureError::Ok,
         {"engine pause", "image record=stop", "image pause=resume", "folder off", "timer stop",
          "caption Recording Paused", "tip Kestrelia - Paused"},
         RecordingState::Paused},
        {"resume", RecordingState::Paused, kCommandPauseResume, CaptureError::Ok,
         Then({"engine resume"}, recordingDisplay), RecordingState::Recording},
        {"pause while idle", RecordingState::Idle, kCommandPauseResume, CaptureError::Ok,
         kIdleDisplay, RecordingState::Idle},
        {"region", RecordingState::Idle, kCommandSelectRegion, CaptureError::Ok,
         Then({"hide", "sleep 100", "select", "show"}, kIdleDisplay), RecordingState::Idle},
        {"region while recording",
         RecordingState::Recording,
         kCommandSelectRegion,
         CaptureError::Ok,
         {},
         RecordingState::Recording},
        {"region while paused",
         RecordingState::Paused,
         kCommandSelectRegion,
         CaptureError::Ok,
         {},
         RecordingState::Paused},
        {"full screen", RecordingState::Idle, kCommandFullScreen, CaptureError::Ok, kIdleDisplay,
         RecordingState::Idle},
        {"full screen while recording",
         RecordingState::Recording,
         kCommandFullScreen,
         CaptureError::Ok,
         {},
         RecordingState::Recording},
        {"microphone",
         RecordingState::Recording,
         kCommandMicrophone,
         CaptureError::Ok,
         {"mic=micOff"},
         RecordingState::Recording},
        {"exit",
         RecordingState::Recording,
         kCommandExit,
         CaptureError::Ok,
         {"close"},
         RecordingState::Recording},
        {"tray exit",
         RecordingState::Idle,
         kCommandTrayExit,
         CaptureError::Ok,
         {"close"},
         RecordingState::Idle},
        {"tray show",
         RecordingState::Paused,
         kCommandTrayShow,
         CaptureError::Ok,
         {"restore"},
         RecordingState::Paused},
        {"tray hide",
         RecordingState::Idle,
         kCommandTrayHide,
         CaptureError::Ok,
         {"hide"},
         RecordingState::Idle},
        {"browse cancelled",
         RecordingState::Idle,
         kCommandBrowse,
         CaptureError::Ok,
         {"browse"},
         RecordingState::Idle},
    };
    // onCommand claims every command in this table, even when the state makes it do nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture f;
        f.engine.currentState = c.state;
        f.engine.startResult = c.startResult;
        EXPECT_TRUE(f.presenter.onCommand(c.command));
        EXPECT_EQ(f.view.calls, c.calls);
        EXPECT_EQ(f.engine.state(), c.after);
    }
}

TEST(MainPresenter, RegionIsTakenOnlyFromAUsableSelectionWhileIdle) {
    struct Case {
        std::optional<ScreenRect> selection;
        CaptureRegion region;
    };
    // A zero-width selection (a click) and an Escape both keep the full screen the fixture started
    // with.
    const Case cases[] = {
        {ScreenRect{-100, 50, 300, 250}, {-100, 50, 400, 200}},
        {ScreenRect{40, 40, 40, 90}, {0, 0, 1920, 1080}},  // a click: the old region stays
        {std::nullopt, {0, 0, 1920, 1080}},                // Escape
    };
    for (const Case& c : cases) {
        PresenterFixture f;
        f.view.selection = c.selection;
        f.presenter.onCommand(kCommandSelectRegion);
        EXPECT_EQ(f.presenter.captureRegion(), c.region);
    }

    // After a select, the log holds hide, sleep, select, show and the six Idle lines. The Record's
    // folder creation therefore sits at index 10 and its engine start at 11, which is
    // std::size(kIdleDisplay) + 5.
    PresenterFixture f;
    f.view.selection = ScreenRect{10, 20, 110, 220};
    f.presenter.onCommand(kCommandSelectRegion);
    f.presenter.onCommand(kCommandRecord);
    EXPECT_EQ(f.view.calls[std::size(kIdleDisplay) + 5],
              "engine start 10,20,100x200 C:\\Rec\\Kestrelia_20260307_090502.mp4");
    f.presenter.onCommand(kCommandFullScreen);  // refused while recording
    // The region is still the selected 100x200 one, because full screen was refused while
    // recording.
    EXPECT_EQ(f.presenter.captureRegion(), (CaptureRegion{10, 20, 100, 200}));
}

// No absolute folder was found at start-up: nothing is made relative to
// wherever the program runs, and Record says why it cannot start.
TEST(MainPresenter, WithoutAFolderRecordSaysSoAndMakesNothing) {
    FakeView view;
    FakeDesktop desktop(view);
    FakeEngine engine(view);
    FakeWebcam webcam(view);
    FakeStore store(view);
    // The presenter starts with an empty folder and the field is emptied too, so onCreated creates
    // no folder, unlike the creation test, where it logs mkdir.
    MainPresenter presenter(view, desktop, engine, webcam, store, store,
                            {u"", {0, 0, 1920, 1080}, {}});
    view.folderField = u"";
    presenter.onCreated();
    // Record redraws Idle and warns without reaching the engine, so the log is two Idle displays
    // followed by the box.
    presenter.onCommand(kCommandRecord);
    EXPECT_EQ(view.calls, Then(Then(kIdleDisplay, kIdleDisplay),
                               {"warning The recording could not start because no folder for "
                                "recordings could be found: the system does not say where your "
                                "profile or Pictures folder is. Choose a folder with "
                                "\"Browse...\"."}));
    EXPECT_EQ(engine.state(), RecordingState::Idle);
}

TEST(MainPresenter, BrowseChangesTheFieldAndTheNextRecordingsFolder) {
    PresenterFixture f;
    f.view.chosenFolder = FolderChoice{u"D:\\Clips"};
    // A chosen folder fills the field and is saved as it becomes the output folder.
    f.presenter.onCommand(kCommandBrowse);
    EXPECT_EQ(f.view.calls,
              (std::vector<std::string>{"browse", "field D:\\Clips", "save folder D:\\Clips"}));
    EXPECT_EQ(f.presenter.outputFolder(), u"D:\\Clips");
    f.view.calls.clear();
    // calls[0] is the creation of the new folder, so calls[1] is the start with the new path.
    f.presenter.onCommand(kCommandRecord);
    EXPECT_EQ(f.view.calls[1],
              "engine start 0,0,1920x1080 D:\\Clips\\Kestrelia_20260307_090502.mp4");
}

TEST(MainPresenter, AFolderWhoseNameDidNotComeThroughIsRefusedWithABox) {
    PresenterFixture f;
    // Only the flag tells: the name is shown as the chooser gave it.
    f.view.chosenFolder = FolderChoice{u"/home/a/x?", true};
    // The flagged choice is refused before the field changes or anything is saved, and the output
    // folder stays C:\Rec.
    f.presenter.onCommand(kCommandBrowse);
    EXPECT_EQ(f.view.calls,
              (std::vector<std::string>{"browse",
                                        "warning The folder \"/home/a/x?\" cannot be "
                                        "used: its name is not valid UTF-8, and recordings take "
                                        "UTF-8 names only. Choose another folder."}));
    EXPECT_EQ(f.presenter.outputFolder(), u"C:\\Rec");
}

// The microphone starts enabled, so three toggles give off, on, off, and in no state do they
// redraw the display.
TEST(MainPresenter, MicrophoneTogglesInEveryStateWithoutARefresh) {
    PresenterFixture f;
    for (const RecordingState state :
         {RecordingState::Idle, RecordingState::Recording, RecordingState::Paused}) {
        f.engine.currentState = state;
        f.presenter.onCommand(kCommandMicrophone);
    }
    EXPECT_EQ(f.view.calls, (std::vector<std::string>{"mic=micOff", "mic=micOn", "mic=micOff"}));
    EXPECT_FALSE(f.presenter.microphoneEnabled());
}

// Sound never stops a recording: a missing input or encoder records
// pictures only, with one box, and so does an input lost on the way.
TEST(MainPresenter, TheChosenInputIsPreparedBeforeEachStartAndItsTroublesAreSaidOnce) {
    const std::string unavailable =
        "warning The chosen audio input is not available. The recording has no sound.";
    const std::string noEncoder =
        "warning The audio encoder is unavailable. The recording has no sound.";
    const std::string lost =
        "warning The audio input stopped working during the recording. The sound ends there; "
        "the picture goes on to the end.";
    struct Case {
        const char* name;
        int32_t row;
        std::u16string id;
        bool inputThere;
        AudioOutcome afterStart;
        AudioOutcome afterStop;
        std::string prepared;
        std::vector<std::string> startBoxes;
        std::vector<std::string> stopBoxes;
    };
    // Row 0 is no audio and prepares the empty identity, and a stored identity is prepared as it
    // is. A row without an identity resolves through the input list, so row 2 gives id:USB. Row 5
    // is past both inputs: it prepares the empty identity and warns. Every case still records.
    const Case cases[] = {
        {"No Audio", 0, u"", true, AudioOutcome::None, AudioOutcome::None, "", {}, {}},
        {"chosen",
         2,
         u"alsa.usb",
         true,
         AudioOutcome::Recorded,
         AudioOutcome::Recorded,
         "alsa.usb",
         {},
         {}},
        {"row only, from before identities",
         2,
         u"",
         true,
         AudioOutcome::Recorded,
         AudioOutcome::Recorded,
         "id:USB",
         {},
         {}},
        {"gone at start",
         2,
         u"alsa.usb",
         false,
         AudioOutcome::None,
         AudioOutcome::None,
         "alsa.usb",
         {unavailable},
         {}},
        {"row only, past the list",
         5,
         u"",
         true,
         AudioOutcome::None,
         AudioOutcome::None,
         "",
         {unavailable},
         {}},
        {"no encoder",
         1,
         u"alsa.usb",
         true,
         AudioOutcome::EncoderUnavailable,
         AudioOutcome::EncoderUnavailable,
         "alsa.usb",
         {noEncoder},
         {}},
        {"unplugged while recording",
         1,
         u"alsa.usb",
         true,
         AudioOutcome::Recorded,
         AudioOutcome::InputFailed,
         "alsa.usb",
         {},
         {lost}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.audioDeviceIndex = c.row;
        settings.audioDeviceId = c.id;
        PresenterFixture f(settings);
        f.desktop.inputNames = {u"Built-in", u"USB"};
        FakeSound sound(f.view);
        sound.inputThere = c.inputThere;
        f.presenter.setSound(&sound);

        f.engine.onStart = [&] { sound.currentOutcome = c.afterStart; };
        f.presenter.onCommand(kCommandRecord);
        const std::vector<std::string> startCalls = f.view.calls;
        // The start's log opens with the folder creation, then unmute, prepare and the engine
        // start, which fixes that the input is prepared before the engine starts.
        ASSERT_GE(startCalls.size(), 4u);
        EXPECT_EQ(startCalls[1], "sound unmute");
        EXPECT_EQ(startCalls[2], "sound prepare " + c.prepared);
        EXPECT_EQ(startCalls[3].rfind("engine start", 0), 0u) << "prepared before the start";
        // Boxes are picked out by their warning prefix, so a case states only what it warns, at
        // start and at stop separately.
        std::vector<std::string> boxes;
        for (const std::string& call : startCalls) {
            if (call.rfind("warning", 0) == 0) {
                boxes.push_back(call);
            }
        }
        EXPECT_EQ(boxes, c.startBoxes);
        EXPECT_EQ(f.engine.currentState, RecordingState::Recording) << "recorded all the same";

        // The outcome seen at the stop decides the stop's box; here only InputFailed warns, for an
        // input lost during the recording.
        sound.currentOutcome = c.afterStop;
        f.view.calls.clear();
        f.presenter.onCommand(kCommandRecord);
        boxes.clear();
        for (const std::string& call : f.view.calls) {
            if (call.rfind("warning", 0) == 0) {
                boxes.push_back(call);
            }
        }
        EXPECT_EQ(boxes, c.stopBoxes);
    }
}

// When the engine refuses the start with DiskFull, a prepare with an empty identity follows, which
// lets the opened input go.
TEST(MainPresenter, AStartThatFailsLetsTheOpenedInputGo) {
    AppSettings settings;
    settings.audioDeviceIndex = 1;
    settings.audioDeviceId = u"alsa.usb";
    PresenterFixture f(settings);
    FakeSound sound(f.view);
    f.presenter.setSound(&sound);
    f.engine.startResult = CaptureError::DiskFull;
    f.presenter.onCommand(kCommandRecord);
    // Only the prepares and starts are kept, with the start's path cut off, so the order of the
    // three steps is checked alone.
    std::vector<std::string> calls;
    for (const std::string& call : f.view.calls) {
        if (call.rfind("sound prepare", 0) == 0) {
            calls.push_back(call);
        } else if (call.rfind("engine start", 0) == 0) {
            calls.push_back("engine start");
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"sound prepare alsa.usb", "engine start",
                                               "sound prepare "}));
}

// The microphone is turned off while idle, so Record mutes before it prepares. The default
// settings then prepare no input, and each later toggle mutes or unmutes at once while recording.
TEST(MainPresenter, TheMicrophoneButtonMutesTheSoundAtAnyTimeAndTheNextRecordingStartsAsItShows) {
    PresenterFixture f;
    FakeSound sound(f.view);
    f.presenter.setSound(&sound);
    f.presenter.onCommand(kCommandMicrophone);
    f.presenter.onCommand(kCommandRecord);
    f.presenter.onCommand(kCommandMicrophone);
    f.presenter.onCommand(kCommandMicrophone);
    std::vector<std::string> soundCalls;
    for (const std::string& call : f.view.calls) {
        if (call.rfind("sound", 0) == 0) {
            soundCalls.push_back(call);
        }
    }
    EXPECT_EQ(soundCalls, (std::vector<std::string>{"sound mute", "sound mute", "sound prepare ",
                                                    "sound unmute", "sound mute"}));
}

// The input opens in a nested loop; a Record that arrives from it (through
// a box another event opened) must neither start a second recording nor
// stop the one being started.
TEST(MainPresenter, ARecordPressedWhileTheSoundIsPreparedIsIgnored) {
    PresenterFixture f;
    FakeSound sound(f.view);
    f.presenter.setSound(&sound);
    bool pressedAgain = false;
    // Fires once from inside prepare, as a Record that another event brings in while the input
    // opens; pressedAgain keeps the nested call from recursing.
    sound.whilePreparing = [&] {
        if (!pressedAgain) {
            pressedAgain = true;
            f.presenter.onCommand(kCommandRecord);
        }
    };
    f.presenter.onCommand(kCommandRecord);

    // One prepare, one start and no warning show that the nested Record was dropped, neither
    // treated as a stop nor run as a second start.
    int prepares = 0;
    int starts = 0;
    for (const std::string& call : f.view.calls) {
        prepares += call.rfind("sound prepare", 0) == 0 ? 1 : 0;
        starts += call.rfind("engine start", 0) == 0 ? 1 : 0;
        EXPECT_NE(call.rfind("warning", 0), 0u) << call;
    }
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(f.engine.currentState, RecordingState::Recording);

    // Once the start has finished, Record is answered again and stops.
    f.presenter.onCommand(kCommandRecord);
    EXPECT_EQ(f.engine.currentState, RecordingState::Idle) << "the next press stops it";
}

// The input opens in the background: Record returns at once and the window
// goes on answering, while nothing the start depends on may change. The
// recording starts once the opening has ended, with or without sound.
TEST(MainPresenter, AnInputOpeningInTheBackgroundHoldsTheStartUnderWay) {
    const std::vector<std::string> recordingDisplay = {
        "image record=stop", "image pause=pause",           "folder off",
        "timer start",       "caption Recording: 00:00:00", "tip Kestrelia - Recording"};
    struct Case {
        const char* name;
        bool opened;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"opened", true, {}},
        {"failed or given up",
         false,
         {"warning The chosen audio input is not available. The recording has no sound."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.audioDeviceIndex = 1;
        settings.audioDeviceId = u"alsa.usb";
        PresenterFixture f(settings);
        FakeSound sound(f.view);
        sound.opensInBackground = true;
        f.presenter.setSound(&sound);
        // A selection and a folder are ready, so a region or browse command accepted during the
        // opening would show in the log.
        f.view.selection = ScreenRect{10, 10, 200, 200};
        f.view.chosenFolder = FolderChoice{u"D:\\Other"};

        // prepare answers Opening, so Record returns after the folder creation, unmute and
        // prepare, with the engine still Idle.
        f.presenter.onCommand(kCommandRecord);
        EXPECT_EQ(f.view.calls, (std::vector<std::string>{"mkdir C:\\Rec", "sound unmute",
                                                          "sound prepare alsa.usb"}));
        f.view.calls.clear();
        // Meanwhile: a second Record, the region, the folder are refused;
        // the microphone answers; a notice that comes early changes nothing.
        for (const uint16_t command : {kCommandRecord, kCommandSelectRegion, kCommandFullScreen,
                                       kCommandBrowse, kCommandMicrophone}) {
            f.presenter.onCommand(command);
        }
        // The early notice finds nothing to take yet, since opened is still empty, so nothing
        // starts.
        f.presenter.onSoundOpened();
        EXPECT_EQ(f.view.calls,
                  (std::vector<std::string>{"sound mute", "mic=micOff", "sound take"}));
        EXPECT_EQ(f.engine.currentState, RecordingState::Idle);

        f.view.calls.clear();
        // With a result to take, the start goes ahead with the region and folder fixed at Record,
        // not those offered meanwhile. A failed opening still records, with the unavailable box
        // after the display.
        sound.opened = c.opened;
        f.presenter.onSoundOpened();
        std::vector<std::string> expected = {
            "sound take", "engine start 0,0,1920x1080 C:\\Rec\\Kestrelia_20260307_090502.mp4"};
        expected = Then(Then(expected, recordingDisplay), c.boxes);
        EXPECT_EQ(f.view.calls, expected);
        EXPECT_EQ(f.engine.currentState, RecordingState::Recording);

        f.view.calls.clear();
        f.presenter.onSoundOpened();
        EXPECT_TRUE(f.view.calls.empty()) << "a late notice starts nothing";
    }
}

// The window goes while the input opens: the opening is given up, and its
// notice, should one still come, starts nothing.
TEST(MainPresenter, ClosingWhileTheInputOpensGivesTheOpeningUp) {
    AppSettings settings;
    settings.audioDeviceIndex = 1;
    settings.audioDeviceId = u"alsa.usb";
    PresenterFixture f(settings);
    FakeSound sound(f.view);
    sound.opensInBackground = true;
    f.presenter.setSound(&sound);
    f.presenter.onCommand(kCommandRecord);
    f.view.calls.clear();
    // Destruction stops the timer and webcam, then releases the opening input with an empty
    // prepare. There is no engine stop, because the engine never started.
    EXPECT_TRUE(f.presenter.onDestroyed());
    EXPECT_EQ(f.view.calls,
              (std::vector<std::string>{"timer stop", "webcam stop", "sound prepare "}));
    f.view.calls.clear();
    // A result that arrives after destruction is not even taken.
    sound.opened = true;
    f.presenter.onSoundOpened();
    EXPECT_TRUE(f.view.calls.empty());
    EXPECT_EQ(f.engine.currentState, RecordingState::Idle);
}

TEST(MainPresenter, ClockFreezesDuringPausesAndSurvivesTheTickWrap) {
    PresenterFixture f;
    f.desktop.tick = 0xFFFF'FFFFu - 2'000;  // the tick counter wraps 2 s in
    const uint32_t start = f.desktop.tick;
    f.presenter.onCommand(kCommandRecord);

    // Both helpers set the tick relative to the start and clear the log first. tickAt returns the
    // log of one timer tick; commandAt returns only the caption line of one command.
    auto tickAt = [&](uint32_t msAfterStart) {
        f.view.calls.clear();
        f.desktop.tick = start + msAfterStart;
        f.presenter.onDurationTimer();
        return f.view.calls;
    };
    auto commandAt = [&](uint32_t msAfterStart, uint16_t command) {
        f.view.calls.clear();
        f.desktop.tick = start + msAfterStart;
        f.presenter.onCommand(command);
        for (const std::string& call : f.view.calls) {
            if (call.rfind("caption ", 0) == 0) {
                return call;
            }
        }
        return std::string();
    };

    // start + 3000 wraps past 0xFFFFFFFF to 999, yet the caption reads three seconds, so the
    // elapsed time survives the wrap.
    EXPECT_EQ(tickAt(3'000),
              (std::vector<std::string>{"tray Duration: 00:00:03", "caption Recording: 00:00:03"}));
    // Whole seconds are shown, so 5.7 s reads 00:00:05, and the 20 s paused until 25.7 s are not
    // counted.
    EXPECT_EQ(commandAt(5'700, kCommandPauseResume), "caption Recording: 00:00:05");
    EXPECT_EQ(commandAt(25'700, kCommandPauseResume), "caption Recording: 00:00:05");
    // At 27 s: 27 - 20 paused = 7.
    EXPECT_EQ(tickAt(27'000)[1], "caption Recording: 00:00:07");
    commandAt(28'000, kCommandPauseResume);
    commandAt(38'000, kCommandPauseResume);
    // A second pause from 28 to 38 s adds 10 paused: 40 - 30 = 10.
    EXPECT_EQ(tickAt(40'000)[1], "caption Recording: 00:00:10");
    EXPECT_EQ(commandAt(41'000, kCommandRecord), "caption Ready to Record");
    EXPECT_EQ(tickAt(42'000), std::vector<std::string>{});  // a late tick after the stop
    // A new recording starts its clock from zero, with none of the earlier pauses carried over.
    EXPECT_EQ(commandAt(50'000, kCommandRecord), "caption Recording: 00:00:00");
}

TEST(MainPresenter, ARecordingThatFailedIsStoppedAtTheNextTickAndTheUserIsTold) {
    const std::string kept =
        "warning The recording stopped because the disk is full. What was recorded so far is "
        "kept in C:\\Rec\\Kestrelia_20260307_090502.mp4.";
    PresenterFixture f;
    f.presenter.onCommand(kCommandRecord);
    f.engine.currentFailure = CaptureError::DiskFull;
    f.view.calls.clear();
    // A failure set after the start is found by the next tick. The tick stops the engine, redraws
    // Idle and names the file that keeps what was recorded.
    f.presenter.onDurationTimer();
    EXPECT_EQ(f.view.calls, Then(Then({"engine stop"}, kIdleDisplay), {kept}));

    // Completing the file can fail too, when the user stops.
    PresenterFixture g;
    g.presenter.onCommand(kCommandRecord);
    g.engine.currentFailure = CaptureError::DiskFull;
    g.view.calls.clear();
    g.presenter.onCommand(kCommandRecord);
    EXPECT_EQ(g.view.calls, Then(Then({"engine stop"}, kIdleDisplay), {kept}));
}

// The old path may by then be another recording's: it is never named.
TEST(MainPresenter, AFileMovedOrDeletedWhileRecordedIsSaidSoWithoutItsOldPath) {
    PresenterFixture f;
    f.presenter.onCommand(kCommandRecord);
    f.engine.moved = true;
    f.view.calls.clear();
    f.presenter.onCommand(kCommandRecord);
    // After a move, the box places the file only as "where it is now". With a failure as well,
    // both causes are joined in one box.
    EXPECT_EQ(f.view.calls,
              Then(Then({"engine stop"}, kIdleDisplay),
                   {"warning The file was moved or deleted during the recording. If it was moved, "
                    "it was finished where it is now."}));

    PresenterFixture g;
    g.presenter.onCommand(kCommandRecord);
    g.engine.currentFailure = CaptureError::DiskFull;
    g.engine.moved = true;
    g.view.calls.clear();
    g.presenter.onDurationTimer();
    EXPECT_EQ(g.view.calls,
              Then(Then({"engine stop"}, kIdleDisplay),
                   {"warning The recording stopped because the disk is full. The file was moved "
                    "or deleted during the recording. If it was moved, what was recorded so far "
                    "is kept where it is now."}));
}

// What the window shows while the file is completed: Record looks ready, but the folder stays
// locked and the timer stopped.
const std::vector<std::string> kFinishingDisplay = {
    "image record=record", "image pause=pauseDimmed", "folder off",
    "timer stop",          "caption Saving...",       "tip Kestrelia - Saving"};

// Stop returns while the file is still being completed: the window says so
// and takes no new recording until the engine's notice says it is complete.
TEST(MainPresenter, StopShowsSavingUntilTheFileIsCompleteAndRecordWaitsForIt) {
    // finishLater leaves the engine Finishing after the stop, so the presenter shows Saving.
    PresenterFixture f;
    f.engine.finishLater = true;
    f.presenter.onCommand(kCommandRecord);
    f.view.calls.clear();
    f.presenter.onCommand(kCommandRecord);
    EXPECT_EQ(f.view.calls, Then({"engine stop"}, kFinishingDisplay));

    struct During {
        const char* name;
        std::function<void()> action;
        std::vector<std::string> calls;
    };
    // While Saving, Record, region and full screen log nothing, and pause only redraws the Saving
    // display. A tick, or a notice before the file is complete, changes nothing, and the engine
    // stays Finishing throughout.
    const During during[] = {
        {"record", [&] { f.presenter.onCommand(kCommandRecord); }, {}},
        {"pause", [&] { f.presenter.onCommand(kCommandPauseResume); }, kFinishingDisplay},
        {"region", [&] { f.presenter.onCommand(kCommandSelectRegion); }, {}},
        {"full screen", [&] { f.presenter.onCommand(kCommandFullScreen); }, {}},
        {"a late tick", [&] { f.presenter.onDurationTimer(); }, {}},
        {"a notice before the file is complete", [&] { f.presenter.onRecordingFinished(); }, {}},
    };
    for (const During& d : during) {
        SCOPED_TRACE(d.name);
        f.view.calls.clear();
        d.action();
        EXPECT_EQ(f.view.calls, d.calls);
        EXPECT_EQ(f.engine.state(), RecordingState::Finishing);
    }

    // Only a notice after the file is complete brings the window back to Idle. Later notices,
    // whether before or during the next recording, log nothing.
    f.engine.fileComplete = true;
    f.view.calls.clear();
    f.presenter.onRecordingFinished();
    EXPECT_EQ(f.view.calls, kIdleDisplay);
    f.view.calls.clear();
    f.presenter.onRecordingFinished();  // the notice of a file already taken in
    EXPECT_TRUE(f.view.calls.empty());
    f.presenter.onCommand(kCommandRecord);
    EXPECT_EQ(f.engine.state(), RecordingState::Recording);
    f.view.calls.clear();
    f.presenter.onRecordingFinished();  // ... comes while the next one records
    EXPECT_TRUE(f.view.calls.empty());
    EXPECT_EQ(f.engine.state(), RecordingState::Recording);
}

// What went wrong is said once the file is complete, after the status is
// back to Idle, whether the user stopped or the failure ended the recording
// by itself and its notice came before the next tick.
TEST(MainPresenter, TroublesAreSaidWhenTheFileIsComplete) {
    const std::string full =
        "warning The recording stopped because the disk is full. What was recorded so far is "
        "kept in C:\\Rec\\Kestrelia_20260307_090502.mp4.";
    const std::string moved =
        "warning The file was moved or deleted during the recording. If it was moved, it was "
        "finished where it is now.";
    struct Case {
        const char* name;
        CaptureError failure;
        bool moved;
        bool stoppedByUser;
        std::vector<std::string> atStop;
        std::vector<std::string> atNotice;
    };
    // Either the user stops or a tick finds the failure, and both show Saving. In the third case
    // the notice comes first, with no tick, and ends the failed recording directly. Each warning
    // follows the Idle redraw.
    const Case cases[] = {
        {"stopped, the file moved", CaptureError::Ok, true, true,
         Then({"engine stop"}, kFinishingDisplay), Then(kIdleDisplay, {moved})},
        {"the disk filled, seen at the tick", CaptureError::DiskFull, false, false,
         Then({"engine stop"}, kFinishingDisplay), Then(kIdleDisplay, {full})},
        {"the disk filled, the notice first",
         CaptureError::DiskFull,
         false,
         false,
         {},
         Then(kIdleDisplay, {full})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture f;
        f.engine.finishLater = true;
        f.presenter.onCommand(kCommandRecord);
        f.engine.currentFailure = c.failure;
        f.engine.moved = c.moved;
        f.view.calls.clear();
        // With no user stop, a non-empty atStop means a tick finds the failure; an empty one sends
        // nothing before the notice.
        if (c.stoppedByUser) {
            f.presenter.onCommand(kCommandRecord);
        } else if (!c.atStop.empty()) {
            f.presenter.onDurationTimer();
        }
        EXPECT_EQ(f.view.calls, c.atStop);
        f.view.calls.clear();
        // The file is declared complete before the notice, so the notice ends the recording.
        f.engine.fileComplete = true;
        f.presenter.onRecordingFinished();
        EXPECT_EQ(f.view.calls, c.atNotice);
        EXPECT_EQ(f.engine.state(), RecordingState::Idle);
    }
}

// Quitting waits for the file, out of sight, and gives up on one that is
// not complete within a minute: the platform then ends the program at once.
TEST(MainPresenter, QuittingWaitsHiddenForTheFileWithinABound) {
    struct Case {
        const char* name;
        RecordingState state;
        bool finishLater;
        bool completesWhileWaitedFor;
        std::vector<std::string> calls;
        bool complete;
    };
    // Teardown stops the timer and webcam first. An engine that becomes Idle at its stop needs no
    // wait, while one left Finishing hides the window and waits 60000 ms. onDestroyed returns
    // whether the file is complete, which is false for the paused engine that never finishes.
    const Case cases[] = {
        {"idle", RecordingState::Idle, false, false, {"timer stop", "webcam stop"}, true},
        {"recording, complete at once",
         RecordingState::Recording,
         false,
         false,
         {"timer stop", "webcam stop", "engine stop"},
         true},
        {"saving, complete in time",
         RecordingState::Finishing,
         true,
         true,
         {"timer stop", "webcam stop", "hide", "engine wait 60000"},
         true},
        {"paused, an encoder that hangs",
         RecordingState::Paused,
         true,
         false,
         {"timer stop", "webcam stop", "engine stop", "hide", "engine wait 60000"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture f;
        f.engine.currentState = c.state;
        f.engine.finishLater = c.finishLater;
        f.engine.completesWhileWaitedFor = c.completesWhileWaitedFor;
        EXPECT_EQ(f.presenter.onDestroyed(), c.complete);
        EXPECT_EQ(f.view.calls, c.calls);
        EXPECT_EQ(f.engine.state() == RecordingState::Idle, c.complete);
    }
}

TEST(MainPresenter, ATakenFileNameGetsTheNextNumberAndIsNeverReused) {
    struct Case {
        int takenNames;
        std::string lastStart;
        std::string warning;  // empty: the recording started
    };
    // Each refused name moves to the next number: one refusal gives _2, nine give _10. After
    // kMaxRecordingCopiesPerSecond attempts, the last one suffixed with that limit, the start
    // gives up with the every-name-taken warning.
    const Case cases[] = {
        {0, "C:\\Rec\\Kestrelia_20260307_090502.mp4", ""},
        {1, "C:\\Rec\\Kestrelia_20260307_090502_2.mp4", ""},
        {9, "C:\\Rec\\Kestrelia_20260307_090502_10.mp4", ""},
        {kMaxRecordingCopiesPerSecond, "C:\\Rec\\Kestrelia_20260307_090502_1000.mp4",
         "warning The recording could not start because every file name for this second is "
         "taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.takenNames);
        PresenterFixture f;
        f.engine.takenNames = c.takenNames;
        f.presenter.onCommand(kCommandRecord);
        std::vector<std::string> starts;
        for (const std::string& call : f.view.calls) {
            if (call.rfind("engine start", 0) == 0) {
                // Keeps only the path, the text after the last space.
                starts.push_back(call.substr(call.rfind(' ') + 1));
            }
        }
        // The engine is tried once per refusal plus the accepted start, but never more than the
        // limit.
        ASSERT_EQ(starts.size(),
                  static_cast<size_t>(std::min(c.takenNames + 1, kMaxRecordingCopiesPerSecond)));
        EXPECT_EQ(starts.back(), c.lastStart);
        EXPECT_EQ(f.view.calls.back().rfind("warning", 0) == 0 ? f.view.calls.back() : "",
                  c.warning);
    }
}

// In each state a failed start dims the button and warns through showWebcamWarning. The next two
// presses start at position 0 and then stop.
TEST(MainPresenter, WebcamButtonWorksInEveryStateAndAFailedStartWarnsWithoutOwner) {
    for (const RecordingState state :
         {RecordingState::Idle, RecordingState::Recording, RecordingState::Paused}) {
        PresenterFixture f;
        f.engine.currentState = state;
        f.webcam.startResult = WebcamStart::CameraUnavailable;
        f.presenter.onCommand(kCommandWebcam);
        f.webcam.startResult = WebcamStart::Running;
        f.presenter.onCommand(kCommandWebcam);
        f.presenter.onCommand(kCommandWebcam);
        EXPECT_EQ(f.view.calls,
                  (std::vector<std::string>{"webcam start 0", "image webcam=webcamOff",
                                            "webcam warning No camera.", "webcam start 0",
                                            "image webcam=webcamOn", "webcam stop",
                                            "image webcam=webcamOff"}))
            << static_cast<int>(state);
        EXPECT_EQ(f.engine.currentState, state);  // recording neither shows nor hides it
    }
}

TEST(MainPresenter, AWebcamLostWhilePreviewingDimsTheButtonAndSaysSoOnce) {
    PresenterFixture f;
    f.presenter.onCommand(kCommandWebcam);
    // The preview is on, then the fake reports it no longer running, as after the camera is lost.
    f.webcam.running = false;
    f.view.calls.clear();
    f.presenter.onWebcamLost();
    f.presenter.onWebcamLost();  // a second report of the same loss
    // Each report stops the preview and dims the button, but only the first one warns.
    EXPECT_EQ(f.view.calls, (std::vector<std::string>{"webcam stop", "image webcam=webcamOff",
                                                      "webcam warning No camera.", "webcam stop",
                                                      "image webcam=webcamOff"}));
    EXPECT_FALSE(f.presenter.webcamEnabled());
}

TEST(MainPresenter, SettingsChangeOnlyWhenAppliedAndMoveARunningOverlay) {
    struct Case {
        const char* name;
        bool webcamOn;
        std::optional<SettingsRows> applied;
        std::vector<std::string> calls;
        int32_t positionAfter;
    };
    // Closing leaves the stored position 1. Applying saves the chosen rows, with a kNoSelection
    // audio row saved as 0, and a running overlay is moved to the new corner with place.
    const Case cases[] = {
        {"closed", true, std::nullopt, {"settings 2,1,1 of 2"}, 1},
        {"applied, overlay off",
         false,
         SettingsRows{0, 0, 3},
         {"settings 2,1,1 of 2", "save settings 0,0,3"},
         3},
        {"applied, overlay on",
         true,
         SettingsRows{1, kNoSelection, 3},
         {"settings 2,1,1 of 2", "save settings 1,0,3", "webcam place 3"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembered from the last run: 4K, the second device, top-right.
        PresenterFixture f({2, 2, 1, {}});
        f.desktop.inputNames = {u"USB"};  // the second device has gone
        if (c.webcamOn) {
            f.presenter.onCommand(kCommandWebcam);
        }
        f.view.appliedRows = c.applied;
        f.view.calls.clear();
        f.presenter.onCommand(kCommandGeneralSettings);
        EXPECT_EQ(f.view.calls, c.calls);
        EXPECT_EQ(f.presenter.settings().webcamPosition, c.positionAfter);
        f.view.calls.clear();
        f.presenter.onCommand(kCommandWebcam);  // off, or on at the corner now chosen
        f.presenter.onCommand(kCommandWebcam);
        // The first of the two presses shows whether the overlay was running and which corner a
        // fresh start uses.
        EXPECT_EQ(f.view.calls[0],
                  c.webcamOn ? "webcam stop" : "webcam start " + std::to_string(c.positionAfter));
    }
}

TEST(MainPresenter, ACommandForAnOpenWindowRaisesItAndAboutShowsTheYearOfOpening) {
    PresenterFixture f;
    // Inside the settings dialog, a second settings command raises it and About opens nested above
    // it; inside About, another About raises it.
    f.view.whileSettingsOpen = [&] {
        f.presenter.onCommand(kCommandGeneralSettings);
        f.presenter.onCommand(kCommandAbout);  // About opens above the settings
    };
    f.view.whileAboutOpen = [&] { f.presenter.onCommand(kCommandAbout); };
    f.presenter.onCommand(kCommandGeneralSettings);
    // The year changes only after the first About has closed, so the reopened About shows the new
    // year while the first kept the year it opened with.
    f.desktop.year = 2031;
    f.presenter.onCommand(kCommandAbout);  // closed meanwhile: a fresh window
    EXPECT_EQ(f.view.calls,
              (std::vector<std::string>{"settings 0,0,0 of 1", "raise settings",
                                        "about Screen Recorder for Tests 2026", "raise about",
                                        "about Screen Recorder for Tests 2031", "raise about"}));
}

TEST(MainPresenter, CreationShowsIdleAndDestructionFinishesTheRecording) {
    PresenterFixture f;
    f.presenter.onCreated();
    // Creation makes the output folder before drawing Idle.
    EXPECT_EQ(f.view.calls, Then({"mkdir C:\\Rec"}, kIdleDisplay));
    // An unknown command id is not claimed.
    EXPECT_FALSE(f.presenter.onCommand(4242));
    f.presenter.onCommand(kCommandRecord);
    f.presenter.onCommand(kCommandWebcam);
    f.view.calls.clear();
    EXPECT_TRUE(f.presenter.onDestroyed());
    // The overlay is gone before the engine is torn down.
    EXPECT_EQ(f.view.calls, (std::vector<std::string>{"timer stop", "webcam stop", "engine stop"}));
    EXPECT_FALSE(f.presenter.webcamEnabled());
    f.view.calls.clear();
    // Minimizing hides to the tray, and a tray double-click restores the window.
    f.presenter.onMinimized();
    f.presenter.onTrayDoubleClick();
    EXPECT_EQ(f.view.calls, (std::vector<std::string>{"hide", "restore"}));
}

TEST(MainPresenter, OnlyAnInstalledUpdateEndsTheProgramAndOnlyAfterTheLaunch) {
    const UpdateInfo offer{u"1.2.0", u"", u"https://example.test/setup.exe", {}};
    struct Case {
        const char* name;
        bool accepted;
        DownloadEnd end;
        std::vector<std::string> calls;
    };
    // Only an accepted, succeeded download reaches the installer, and only after its launch are
    // the version acknowledged and the window closed. A dismissal ends at the prompt, a cancel
    // says nothing, and a failure shows the download's error text.
    const Case cases[] = {
        {"installed",
         true,
         DownloadEnd::Succeeded,
         {"update prompt", "download https://example.test/setup.exe", "launch installer",
          "acknowledge 1.2.0", "close"}},
        {"dismissed", false, DownloadEnd::Succeeded, {"update prompt"}},
        {"cancelled",
         true,
         DownloadEnd::Cancelled,
         {"update prompt", "download https://example.test/setup.exe"}},
        {"failed",
         true,
         DownloadEnd::Failed,
         {"update prompt", "download https://example.test/setup.exe", "update failed No."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture f;
        f.presenter.onCommand(kCommandRecord);
        f.view.updateAccepted = c.accepted;
        // The error text is set only for the failed case, which expects it in "update failed No.".
        f.view.download = {c.end, DownloadError::None, c.end == DownloadEnd::Failed ? u"No." : u""};
        f.view.calls.clear();
        f.presenter.onUpdateAvailable(offer);
        EXPECT_EQ(f.view.calls, c.calls);
        // The recording runs on until the window closes, which finishes it.
        EXPECT_EQ(f.engine.state(), RecordingState::Recording);
    }
}

}  // namespace
}  // namespace kestrelia
