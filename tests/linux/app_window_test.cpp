/*
 * Drives the real QtMainWindow over a fake engine, desktop, webcam and settings stores, checking
 * layout geometry, texts, fonts, rendered colours, menus, tray entries, message boxes and the
 * record, pause, stop and finish flow. Each test builds the window through the fixture's open(),
 * which hands it the fakes, the picture set and a start folder and region. Helpers find children
 * by object name, click image buttons by command id, and answer modal boxes, the folder chooser
 * and the region selector from timers, because those run their own event loop until closed.
 * Results are read back from the fakes' recorded calls and from pixmap cache keys, which tell
 * which picture a button shows.
 */
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app_fakes.h"
#include "core/app/commands.h"
#include "core/app/main_layout.h"
#include "core/app/status_display.h"
#include "linux/app/button_pictures.h"
#include "linux/app/qt_main_window.h"
#include "linux/app/region_selector.h"
#include "linux/update/curl_http_client.h"
#include "linux/widgets/qt_text.h"
#include "linux/widgets/ui_fonts.h"

namespace kestrelia {
namespace {

// How long to wait for a window to show or a timer to fire; a loaded machine
// may take long, and the waits end as soon as the condition holds.
constexpr int kWaitMs = 30'000;
// Passed both to the window and to FooterText, so the expected footer text is built from the same
// year.
constexpr int kFooterYear = 2026;
// Region the presenter starts with; the first Record must hand exactly this to the engine.
const CaptureRegion kInitialRegion{0, 0, 1920, 1080};

// Grabbed images converted to Format_RGB32 read back with a 0xFF top byte, so a 0xRRGGBB layout
// colour needs it set before comparing, e.g. 0x123456 becomes 0xFF123456.
QRgb Opaque(QRgb rgb) {
    return rgb | 0xFF000000u;
}

// The real window over a fake engine and desktop; images as the program
// loads them unless a test takes some away.
class QtMainWindowTest : public ::testing::Test {
  protected:
    // Loaded before each test body, so a test can blank entries in images before it calls open().
    void SetUp() override { images = LoadButtonPixmaps(DefaultPictureFolders()); }

    // Replaces any earlier window, which is how the looping tests get a fresh one per case;
    // trayAvailable is copied into the callable the window asks about the tray.
    QtMainWindow& open(bool trayAvailable = false) {
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        MainWindowParts parts{images, QIcon(icon), [trayAvailable] { return trayAvailable; },
                              kFooterYear};
        // The presenter starts with "/tmp/out" and kInitialRegion; make_unique builds the new
        // window before the assignment destroys the old one.
        window = std::make_unique<QtMainWindow>(engine, desktop, webcam, store, acknowledged, http,
                                                PresenterStart{u"/tmp/out", kInitialRegion, {}},
                                                std::move(parts));
        return *window;
    }

    template <typename T>
    T& child(const char* name) {
        // Searches the whole child tree by object name; the expectation names the missing child
        // when the lookup fails.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    QString status() { return child<QLabel>("statusLabel").text(); }

    qint64 pictureOf(size_t buttonIndex) {
        // Copies of one QPixmap share a cacheKey, so equal keys mean the button shows the very
        // pixmap the window holds for that ButtonImage, with no pixel comparison.
        return window->imageButton(buttonIndex).picture().cacheKey();
    }
    qint64 image(ButtonImage which) { return window->image(which).cacheKey(); }

    // Defaults stay in place when no box came up, so a test then sees a null parent, an empty
    // title and NoIcon.
    struct SeenBox {
        QWidget* parent = nullptr;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
    };

    // Runs action, which opens a modal box, and closes that box with answer
    // once it is up, telling what it showed.
    SeenBox closeNextBox(const std::function<void()>& action, int answer = QMessageBox::Ok) {
        // action() does not return until the box is closed, so the 20 ms poll fires from inside
        // the box's own event loop; poll is local and is destroyed on return, so its lambda never
        // outlives seen or answer.
        SeenBox seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = {box->parentWidget(), box->windowTitle(), box->icon(), box->text()};
                // Ends the box's exec with answer, which is the reply the code that opened the box
                // receives.
                box->done(answer);
            }
        });
        poll.start();
        action();
        return seen;
    }

    // kImageButtons order matches the window's imageButton indices, as the first test checks
    // through each button's commandId property; any id not found there clicks the browse button
    // instead, which is how press(kCommandBrowse) works.
    void press(uint16_t commandId) {
        for (size_t i = 0; i < kImageButtons.size(); ++i) {
            if (kImageButtons[i].id == commandId) {
                QTest::mouseClick(&window->imageButton(i), Qt::LeftButton);
                return;
            }
        }
        QTest::mouseClick(&child<QAbstractButton>("browseButton"), Qt::LeftButton);
    }

    QAction* menuAction(uint16_t commandId) {
        // Recurses through every action under the menu bar, submenus included, and returns the
        // first whose data equals commandId, or nullptr when none does.
        for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
            if (action->data().toUInt() == commandId) {
                return action;
            }
        }
        return nullptr;
    }

    // Indexed by static_cast<size_t>(ButtonImage); blank entries here reach the window only
    // through the next open().
    ButtonPixmaps images;
    FakeEngine engine;
    FakeDesktop desktop;
    FakeWebcam webcam;
    FakeSettingsStore store;
    FakeAcknowledgedStore acknowledged;
    CurlHttpClient http;  // unused: no update is offered here
    // Owned here so a test can destroy the window mid-test with reset() and check what happens
    // afterwards.
    std::unique_ptr<QtMainWindow> window;
};

TEST_F(QtMainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
    QtMainWindow& w = open();
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("kestrelia"));
    const QWidget* client = w.centralWidget();
    // The central widget must cover at least the layout's span, from the title's width down to the
    // footer's bottom edge.
    EXPECT_GE(client->width(), kTitleRect.width);
    EXPECT_GE(client->height(), kFooterRect.y + kFooterRect.height);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed size

    struct Placed {
        const char* name;
        ControlRect rect;
    };
    const Placed controls[] = {
        {"title", kTitleRect},
        {"folderLabel", kFolderLabelRect},
        {"folderField", kFolderFieldRect},
        {"browseButton", kBrowseRect},
        {"statusLabel", kStatusRect},
        {"footer", kFooterRect},
    };
    for (const Placed& placed : controls) {
        const QWidget& widget = child<QWidget>(placed.name);
        EXPECT_EQ(widget.parentWidget(), client) << placed.name;
        EXPECT_EQ(widget.geometry(),
                  QRect(placed.rect.x, placed.rect.y, placed.rect.width, placed.rect.height))
            << placed.name;
    }
    for (size_t i = 0; i < kImageButtons.size(); ++i) {
        const ControlRect rect = ImageButtonRect(static_cast<int>(i));
        // Image buttons are 48 by 48 at the position ImageButtonRect gives for their index.
        EXPECT_EQ(w.imageButton(i).geometry(), QRect(rect.x, rect.y, 48, 48)) << i;
        EXPECT_EQ(w.imageButton(i).property("commandId").toUInt(), kImageButtons[i].id);
        if (kImageButtons[i].id != kCommandPauseResume) {  // dimmed at once while Idle
            EXPECT_EQ(pictureOf(i), image(kImageButtons[i].initialImage)) << i;
        }
    }
}

TEST_F(QtMainWindowTest, TextsAndFontsFollowTheLayout) {
    open();
    struct Text {
        const char* name;
        QString text;
        UiFont font;
    };
    const Text texts[] = {
        {"title", ToQString(kTitleText), UiFont::Title},
        {"folderLabel", ToQString(kFolderLabelText), UiFont::Normal},
        {"statusLabel", ToQString(kReadyCaption), UiFont::Status},
        {"footer", ToQString(FooterText(kFooterYear)), UiFont::Small},
    };
    for (const Text& t : texts) {
        const QLabel& label = child<QLabel>(t.name);
        EXPECT_EQ(label.text(), t.text) << t.name;
        // Only pixel size and weight are compared, so the check holds whichever font family the
        // machine resolves.
        EXPECT_EQ(label.font().pixelSize(), UiQFont(t.font).pixelSize()) << t.name;
        EXPECT_EQ(label.font().weight(), UiQFont(t.font).weight()) << t.name;
    }
    // The loop compares with UiQFont itself and would still pass if UiQFont changed, so these two
    // lines pin concrete values.
    EXPECT_EQ(child<QLabel>("statusLabel").font().weight(), QFont::Bold);
    EXPECT_EQ(child<QLabel>("title").font().pixelSize(), 24);
    EXPECT_EQ(child<QAbstractButton>("browseButton").text(), ToQString(kBrowseText));
    const QLineEdit& field = child<QLineEdit>("folderField");
    EXPECT_EQ(field.text(), QStringLiteral("/tmp/out"));
    EXPECT_TRUE(field.isReadOnly());
    // The window creates its start folder through the desktop while being built, so the first
    // created folder must be the start folder.
    ASSERT_FALSE(desktop.createdFolders.empty());
    EXPECT_EQ(desktop.createdFolders.front(), u"/tmp/out");
}

// What the user sees, read back from the rendered window.
TEST_F(QtMainWindowTest, RendersDarkBackgroundAndColouredTexts) {
    QtMainWindow& w = open();
    w.show();
    // grab() renders the central widget into a pixmap; converting to RGB32 gives pixel() values
    // with a 0xFF top byte that Opaque matches.
    const QImage client = w.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(client.pixel(5, 5), Opaque(kBackgroundRgb));
    // Three pixels inside the folder field's corner still show the window background.
    EXPECT_EQ(client.pixel(kFolderFieldRect.x + 3, kFolderFieldRect.y + 3), Opaque(kBackgroundRgb));
    // Counts only exact matches; antialiased edge pixels blend into the background, so the
    // thresholds ask just for some solid text pixels.
    const auto countInRect = [&client](const ControlRect& rect, QRgb rgb) {
        int count = 0;
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                count += client.pixel(x, y) == Opaque(rgb) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(countInRect(kStatusRect, kStatusCaptionRgb), 50);
    EXPECT_GT(countInRect(kTitleRect, kLabelTextRgb), 50);
    EXPECT_GT(countInRect(kFolderFieldRect, kLabelTextRgb), 10);  // white folder text
    // The browse button's corner pixel and a pixel two further in are each checked against a fixed
    // colour.
    EXPECT_EQ(client.pixel(kBrowseRect.x, kBrowseRect.y), Opaque(0x46464C));
    EXPECT_EQ(client.pixel(kBrowseRect.x + 2, kBrowseRect.y + 2), Opaque(0x242428));

    // Disabled while recording: the folder text greys.
    press(kCommandRecord);
    const QImage recording =
        w.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int whiteInField = 0;
    // Scans the field inside a two-pixel margin so its frame is left out; any pure white pixel
    // would mean the folder text still has its enabled colour.
    for (int x = kFolderFieldRect.x + 2; x < kFolderFieldRect.x + kFolderFieldRect.width - 2; ++x) {
        for (int y = kFolderFieldRect.y + 2; y < kFolderFieldRect.y + kFolderFieldRect.height - 2;
             ++y) {
            whiteInField += recording.pixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
        }
    }
    EXPECT_EQ(whiteInField, 0);
}

TEST_F(QtMainWindowTest, MenusSendTheirCommandIds) {
    QtMainWindow& w = open();
    // Top-level menus appear as the menu bar's own actions; the entries live in each action's
    // menu().
    const QList<QAction*> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Help"));
    const QList<QAction*> file = menus[0]->menu()->actions();
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0]->text(), QStringLiteral("General Settings..."));
    // Each menu entry carries its command id in data(), which is what menuAction() searches.
    EXPECT_EQ(file[0]->data().toUInt(), kCommandGeneralSettings);
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2]->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(file[2]->data().toUInt(), kCommandExit);
    const QList<QAction*> help = menus[1]->menu()->actions();
    ASSERT_EQ(help.size(), 1);
    EXPECT_EQ(help[0]->text(), QStringLiteral("&About ..."));
    EXPECT_EQ(help[0]->data().toUInt(), kCommandAbout);
}

TEST_F(QtMainWindowTest, RecordPauseResumeStopUpdateButtonsStatusAndTray) {
    QtMainWindow& w = open();
    EXPECT_EQ(status(), ToQString(kReadyCaption));
    // Button 0 is Record/Stop and button 1 is Pause/Resume; the latter starts dimmed while Idle.
    EXPECT_EQ(pictureOf(1), image(ButtonImage::PauseDisabled));
    EXPECT_EQ(w.tray().icon().toolTip(), ToQString(kReadyTooltip));

    press(kCommandRecord);
    EXPECT_EQ(engine.startedRegion, kInitialRegion);
    // The name is the output folder plus a file name stamped from the fake desktop's clock.
    EXPECT_EQ(engine.startedPath, u"/tmp/out/Kestrelia_20260304_050607.mp4");
    EXPECT_EQ(status(), QStringLiteral("Recording: 00:00:00"));
    EXPECT_EQ(pictureOf(0), image(ButtonImage::Stop));
    EXPECT_EQ(pictureOf(1), image(ButtonImage::Pause));
    EXPECT_FALSE(child<QWidget>("browseButton").isEnabled());
    EXPECT_FALSE(child<QWidget>("folderField").isEnabled());
    // The duration timer runs only while recording and not paused, as the pause and resume steps
    // below check.
    EXPECT_TRUE(w.durationTimerRunning());
    EXPECT_EQ(w.tray().icon().toolTip(), ToQString(kRecordingTooltip));

    press(kCommandPauseResume);
    EXPECT_EQ(pictureOf(1), image(ButtonImage::Resume));
    EXPECT_FALSE(w.durationTimerRunning());
    EXPECT_EQ(w.tray().icon().toolTip(), ToQString(kPausedTooltip));

    press(kCommandPauseResume);
    EXPECT_EQ(pictureOf(1), image(ButtonImage::Pause));
    EXPECT_TRUE(w.durationTimerRunning());

    // A second Record press acts as Stop, which the engine counts as a finished recording.
    press(kCommandRecord);
    EXPECT_EQ(engine.finishedRecordings, 1);
    EXPECT_EQ(status(), ToQString(kReadyCaption));
    EXPECT_EQ(pictureOf(0), image(ButtonImage::Record));
    EXPECT_TRUE(child<QWidget>("browseButton").isEnabled());
    EXPECT_FALSE(w.durationTimerRunning());
}

// Stop comes back while the file is still being completed: the window says
// so and takes no Record until the engine's notice, posted from the thread
// that completed the file, has come through the event loop.
TEST_F(QtMainWindowTest, StopShowsSavingUntilTheNoticeFromTheFinishingThread) {
    // The fake engine's stop then returns before the file is complete, leaving the window in its
    // finishing state.
    engine.finishLater = true;
    QtMainWindow& w = open();
    press(kCommandRecord);
    press(kCommandRecord);
    EXPECT_EQ(status(), ToQString(kFinishingCaption));
    EXPECT_EQ(w.tray().icon().toolTip(), ToQString(kFinishingTooltip));
    EXPECT_EQ(pictureOf(0), image(ButtonImage::Record));
    EXPECT_EQ(pictureOf(1), image(ButtonImage::PauseDisabled));
    EXPECT_FALSE(child<QWidget>("browseButton").isEnabled());
    // Record is not taken while finishing, so the engine still has exactly one start.
    press(kCommandRecord);
    EXPECT_EQ(engine.startCount, 1);

    // The fake reports the file complete from here on, for when the window handles the notice.
    engine.fileComplete = true;
    // The thread posts and is joined before the check below, so the notice is certainly queued but
    // not yet handled; qWaitFor then spins the event loop until it is delivered.
    std::thread([&w] { w.finishNotice().post(); }).join();
    EXPECT_EQ(status(), ToQString(kFinishingCaption)) << "only through the event loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == ToQString(kReadyCaption); }, kWaitMs));
    EXPECT_EQ(engine.finishedRecordings, 1);
    EXPECT_EQ(w.tray().icon().toolTip(), ToQString(kReadyTooltip));
    EXPECT_TRUE(child<QWidget>("browseButton").isEnabled());
}

TEST_F(QtMainWindowTest, StartThatFailsSaysWhyAndLeavesReadyToRecord) {
    // Every start on the fake engine now fails with this error, so the window must show the box
    // and return to Ready.
    engine.startResult = CaptureError::OutputUnwritable;
    QtMainWindow& w = open();
    const SeenBox box = closeNextBox([&] { press(kCommandRecord); });
    EXPECT_EQ(box.parent, &w);
    EXPECT_EQ(box.title, QStringLiteral("Kestrelia"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.text,
              QStringLiteral("The recording could not start because the output folder is not "
                             "writable."));
    EXPECT_EQ(engine.startCount, 1);
    EXPECT_EQ(status(), ToQString(kReadyCaption));
    EXPECT_EQ(pictureOf(0), image(ButtonImage::Record));
    EXPECT_FALSE(w.durationTimerRunning());
    EXPECT_TRUE(child<QWidget>("browseButton").isEnabled());
}

// The webcam's own box: no owner, as the overlay it speaks for is not part
// of the window; the button is dimmed again whether the camera could not be
// opened or went away while previewing.
TEST_F(QtMainWindowTest, WebcamThatFailsOrIsLostShowsItsOwnBoxAndDimsTheButton) {
    // Index of the webcam button in kImageButtons.
    const size_t webcamButton = 5;
    const auto unavailable = [this] {
        webcam.startResult = WebcamStart::CameraUnavailable;
        press(kCommandWebcam);
    };
    const auto lost = [this] {
        webcam.startResult = WebcamStart::Running;
        press(kCommandWebcam);
        EXPECT_EQ(pictureOf(webcamButton), image(ButtonImage::WebcamOn));
        // Calls the window's lost handler directly, right after a successful start turned the
        // button on.
        window->onWebcamLost();
    };
    // Each failure path runs on a fresh window, and closeNextBox answers the box that either path
    // brings up.
    for (const auto& fail : {std::function<void()>(unavailable), std::function<void()>(lost)}) {
        QtMainWindow& w = open();
        w.show();
        const SeenBox box = closeNextBox(fail);
        EXPECT_EQ(box.parent, nullptr);
        EXPECT_EQ(box.title, QStringLiteral("Webcam"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.text, QStringLiteral("Unable to open webcam.\nPlease check that a camera is "
                                           "connected\nand not in use by another program."));
        EXPECT_EQ(pictureOf(webcamButton), image(ButtonImage::WebcamOff));
        EXPECT_FALSE(webcam.running);
        EXPECT_FALSE(w.presenter().webcamEnabled());
    }
}

TEST_F(QtMainWindowTest, UpdateBoxesAreTheWindowsOwnWithTheirCaptionsAndIcons) {
    QtMainWindow& w = open();
    bool accepted = false;
    // answer is what the box is closed with, and accepted is what confirmUpdate should then
    // return; the two error boxes return nothing, so accepted must stay false.
    const struct {
        std::function<void()> show;
        int answer;
        QString caption;
        QMessageBox::Icon icon;
        bool accepted;
    } cases[] = {
        {[&] { accepted = w.confirmUpdate(u"offer"); }, QMessageBox::Ok,
         QStringLiteral("Kestrelia Update Available"), QMessageBox::Information, true},
        {[&] { accepted = w.confirmUpdate(u"offer"); }, QMessageBox::Cancel,
         QStringLiteral("Kestrelia Update Available"), QMessageBox::Information, false},
        {[&] { w.showUpdateError(u"offer"); }, QMessageBox::Ok, QStringLiteral("Update Error"),
         QMessageBox::Warning, false},
        {[&] { w.showUpdateFailed(u"offer"); }, QMessageBox::Ok, QStringLiteral("Update Failed"),
         QMessageBox::Critical, false},
    };
    for (const auto& c : cases) {
        // Both confirm cases share one caption, so the answer is added to tell their failures
        // apart.
        SCOPED_TRACE(c.caption.toStdString() + " " + std::to_string(c.answer));
        // Reset before each case so a true left by the previous case cannot pass for this one.
        accepted = false;
        const SeenBox box = closeNextBox(c.show, c.answer);
        EXPECT_EQ(box.parent, &w);
        EXPECT_EQ(box.title, c.caption);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.text, QStringLiteral("offer"));
        EXPECT_EQ(accepted, c.accepted);
    }
}

// Closing the window stops the preview before the recording is finished.
TEST_F(QtMainWindowTest, ClosingStopsTheWebcamPreview) {
    QtMainWindow& w = open();
    w.show();
    press(kCommandWebcam);
    ASSERT_TRUE(webcam.running);
    // Closing runs the window's close handling, which must stop the preview; stops counts each
    // stop call on the fake.
    w.close();
    EXPECT_FALSE(webcam.running);
    EXPECT_GE(webcam.stops, 1);
}

TEST_F(QtMainWindowTest, DurationTimerWritesStatusAndTrayEntry) {
    QtMainWindow& w = open();
    press(kCommandRecord);
    // Moves the fake clock on by 65 000 ms, that is 1 min 5 s, shown as 00:01:05 once the window's
    // duration timer next fires and reads it.
    desktop.tickMs += 65'000;
    // Entry 3 of the tray menu is the disabled duration line, as the tray test below checks.
    const QAction* entry = w.tray().menu().actions()[3];
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status() == QStringLiteral("Recording: 00:01:05"); }, kWaitMs))
        << status().toStdString();
    EXPECT_EQ(entry->text(), QStringLiteral("Duration: 00:01:05"));
}

TEST_F(QtMainWindowTest, MissingPicturesKeepTheOldOneExceptForTheMicrophone) {
    // With no Stop picture the Record button keeps Record; with no MicrophoneOff picture the
    // microphone button, index 4, shows a null picture instead of keeping its old one.
    images[static_cast<size_t>(ButtonImage::Stop)] = QPixmap();
    images[static_cast<size_t>(ButtonImage::MicrophoneOff)] = QPixmap();
    open();
    press(kCommandRecord);
    EXPECT_EQ(pictureOf(0), image(ButtonImage::Record));
    EXPECT_EQ(pictureOf(1), image(ButtonImage::Pause));

    press(kCommandMicrophone);
    EXPECT_TRUE(window->imageButton(4).picture().isNull());
    press(kCommandMicrophone);
    EXPECT_EQ(pictureOf(4), image(ButtonImage::MicrophoneOn));
}

TEST_F(QtMainWindowTest, TrayMenuHasItsSixEntriesAndDrivesTheWindow) {
    QtMainWindow& w = open();
    w.show();
    const QList<QAction*> entries = w.tray().menu().actions();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Show Window"));
    EXPECT_EQ(entries[0]->data().toUInt(), kCommandTrayShow);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Hide Window"));
    EXPECT_EQ(entries[1]->data().toUInt(), kCommandTrayHide);
    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_EQ(entries[3]->text(), ToQString(kInitialDurationEntry));
    EXPECT_FALSE(entries[3]->isEnabled());
    EXPECT_TRUE(entries[4]->isSeparator());
    EXPECT_EQ(entries[5]->text(), QStringLiteral("Exit"));
    EXPECT_EQ(entries[5]->data().toUInt(), kCommandTrayExit);

    // Hide and Show act on the window directly; a double-click on the tray icon shows it as well.
    entries[1]->trigger();
    EXPECT_FALSE(w.isVisible());
    entries[0]->trigger();
    EXPECT_TRUE(w.isVisible());
    w.hide();
    emit w.tray().icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w.isVisible());
}

// Exit while recording, from the tray with the window hidden, from the
// menu, or by closing the window: the file is finished, once, before the
// program is told to quit.
TEST_F(QtMainWindowTest, LeavingWhileRecordingFinishesTheRecordingOnce) {
    // Exit leaves the window hidden here, so the tray path must work without a visible window.
    const auto leaveByTray = [](QtMainWindow& w) {
        w.hide();
        w.tray().menu().actions()[5]->trigger();
    };
    const auto leaveByMenu = [this](QtMainWindow&) { menuAction(kCommandExit)->trigger(); };
    const auto leaveByClose = [](QtMainWindow& w) { w.close(); };
    for (const auto& leave : {std::function<void(QtMainWindow&)>(leaveByTray),
                              std::function<void(QtMainWindow&)>(leaveByMenu),
                              std::function<void(QtMainWindow&)>(leaveByClose)}) {
        // A fresh fake per way of leaving, so finishedRecordings counts from zero each time.
        engine = FakeEngine{};
        QtMainWindow& w = open();
        w.show();
        QSignalSpy finished(&w, &QtMainWindow::finished);
        press(kCommandRecord);
        leave(w);
        EXPECT_EQ(engine.finishedRecordings, 1);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(w.isVisible());
        // Destroying the window afterwards must not finish the recording a second time.
        window.reset();
        EXPECT_EQ(engine.finishedRecordings, 1);
    }
}

TEST_F(QtMainWindowTest, MinimisingHidesInTheTrayOnlyWhenThereIsOne) {
    for (const bool trayAvailable : {true, false}) {
        QtMainWindow& w = open(trayAvailable);
        w.show();
        // Minimising takes effect only on a window the window manager has shown, so the test waits
        // for exposure first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kWaitMs));
        w.showMinimized();
        // The window may report minimised or may already be hidden, depending on how quickly the
        // tray handling runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMinimized() || !w.isVisible(); }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible() == !trayAvailable; }, kWaitMs))
            << trayAvailable;
        // Handles any events still queued and checks again, so a late change of visibility would
        // also fail the test.
        QCoreApplication::processEvents();
        EXPECT_EQ(w.isVisible(), !trayAvailable) << trayAvailable;
        // Show from the tray must restore the window both visible and not minimised, whichever way
        // it was hidden.
        w.tray().menu().actions()[0]->trigger();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMinimized());
    }
}

// The selector runs in front of the hidden window; its rectangle becomes the
// region of the next recording, and Escape keeps the old one.
TEST_F(QtMainWindowTest, SelectedRegionIsRecordedNext) {
    const auto answerSelector = [](std::function<void(RegionSelector&)> action) {
        // Queued with a zero delay, it runs once the event loop turns while the selector is up,
        // and acts on every visible top-level RegionSelector; if none is visible then, action
        // never runs.
        QTimer::singleShot(0, [action] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* selector = dynamic_cast<RegionSelector*>(widget);
                    selector != nullptr && selector->isVisible()) {
                    action(*selector);
                }
            }
        });
    };
    QtMainWindow& w = open();
    w.show();
    bool hiddenMeanwhile = false;
    answerSelector([&hiddenMeanwhile, &w](RegionSelector& selector) {
        // Records whether the window was hidden while the selector was showing.
        hiddenMeanwhile = !w.isVisible();
        // Dragging from (40, 30) to (240, 180) gives x 40, y 30, width 200 and height 150.
        QTest::mousePress(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QTest::mouseMove(&selector, QPoint(240, 180));
        QTest::mouseRelease(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(240, 180));
    });
    press(kCommandSelectRegion);
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.presenter().captureRegion(), (CaptureRegion{40, 30, 200, 150}));

    answerSelector([](RegionSelector& selector) { QTest::keyClick(&selector, Qt::Key_Escape); });
    press(kCommandSelectRegion);
    EXPECT_EQ(w.presenter().captureRegion(), (CaptureRegion{40, 30, 200, 150}));

    press(kCommandRecord);
    EXPECT_EQ(engine.startedRegion, (CaptureRegion{40, 30, 200, 150}));
    press(kCommandRecord);
    // Full Screen replaces the selected region with the whole screen the fake desktop reports.
    press(kCommandFullScreen);
    EXPECT_EQ(w.presenter().captureRegion(), desktop.screen);
}

TEST_F(QtMainWindowTest, BrowseTakesTheChosenFolderAndCancelKeepsTheOld) {
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    QtMainWindow& w = open();
    w.show();
    QString dialogTitle;
    const auto answerDialog = [&dialogTitle](std::function<void(QFileDialog&)> action) {
        // Polls, since the dialog appears only once the chooser runs.
        auto* poll = new QTimer(QApplication::instance());
        QObject::connect(poll, &QTimer::timeout, [poll, &dialogTitle, action] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog != nullptr && dialog->isVisible()) {
                    poll->deleteLater();
                    poll->stop();
                    dialogTitle = dialog->windowTitle();
                    action(*dialog);
                    return;
                }
            }
        });
        poll->start(20);
    };
    answerDialog([](QFileDialog& dialog) { dialog.reject(); });
    press(kCommandBrowse);
    EXPECT_EQ(dialogTitle, ToQString(kSelectFolderTitle));
    EXPECT_EQ(child<QLineEdit>("folderField").text(), QStringLiteral("/tmp/out"));

    answerDialog([&chosen](QFileDialog& dialog) {
        // As if typed in: the dialog names the folder the chooser starts with.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Fails the action, and so the test, when the dialog has no field with that object name.
        ASSERT_NE(name, nullptr);
        name->setText(chosen.path());
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    press(kCommandBrowse);
    EXPECT_EQ(child<QLineEdit>("folderField").text(), chosen.path());
    EXPECT_EQ(w.presenter().outputFolder(), FromQString(chosen.path()));
    EXPECT_EQ(store.savedFolder, FromQString(chosen.path()));
    press(kCommandRecord);
    // rfind with start position 0 returns 0 only when startedPath begins with the chosen folder.
    EXPECT_EQ(engine.startedPath.rfind(FromQString(chosen.path()), 0), 0u);
}

}  // namespace
}  // namespace kestrelia
