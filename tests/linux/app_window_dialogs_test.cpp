#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_fakes.h"
#include "core/app/commands.h"
#include "dialog_test_support.h"
#include "linux/app/button_pictures.h"
#include "linux/app/qt_desktop.h"
#include "linux/app/qt_main_window.h"
#include "linux/update/curl_http_client.h"
#include "linux/widgets/qt_text.h"

namespace kestrelia {
namespace {

using test_support::WhenShown;

template <typename T>
T& Child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

void Click(QWidget& window, const char* buttonName) {
    QTest::mouseClick(&Child<QAbstractButton>(window, buttonName), Qt::LeftButton);
}

std::vector<std::u16string> Rows(QWidget& window, const char* listName) {
    const auto& list = Child<QComboBox>(window, listName);
    std::vector<std::u16string> rows;
    for (int i = 0; i < list.count(); ++i) {
        rows.push_back(FromQString(list.itemText(i)));
    }
    return rows;
}

// The real window over a fake engine, webcam and store; the menu entries
// open the real settings and About windows, which the tests answer from
// inside the loops that run them.
class MainWindowDialogsTest : public ::testing::Test {
  protected:
    QtMainWindow& open(Desktop& desktopToUse, AppSettings settings = {},
                       std::u16string folder = u"/tmp/out") {
        MainWindowParts parts{LoadButtonPixmaps(DefaultPictureFolders()), QIcon(),
                              [] { return false; }, 2026};
        window = std::make_unique<QtMainWindow>(
            engine, desktopToUse, webcam, store, acknowledged, http,
            PresenterStart{std::move(folder), {0, 0, 1920, 1080}, settings}, std::move(parts));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), test_support::kDialogWaitMs));
        return *window;
    }

    QAction* menuAction(uint16_t commandId) {
        for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
            if (action->data().toUInt() == commandId) {
                return action;
            }
        }
        ADD_FAILURE() << "no menu entry for " << commandId;
        return nullptr;
    }

    // Chooses "General Settings..." and lets act answer the window.
    void settingsThroughMenu(std::function<void(QWidget&)> act) {
        WhenShown([this] { return window->openSettingsWindow(); }, std::move(act));
        menuAction(kCommandGeneralSettings)->trigger();
        EXPECT_EQ(window->openSettingsWindow(), nullptr);
    }

    FakeEngine engine;
    FakeDesktop desktop;
    FakeWebcam webcam;
    FakeSettingsStore store;
    FakeAcknowledgedStore acknowledged;
    CurlHttpClient http;  // unused: no update is offered here
    std::unique_ptr<QtMainWindow> window;
};

// The lists show the desktop's inputs as read at each opening and the
// settings of the start, clamped; only "Apply Settings" keeps the rows, saves
// them and moves the running overlay.
TEST_F(MainWindowDialogsTest, SettingsFromTheMenuShowApplyAndSaveTheChoices) {
    desktop.audioInputs = {u"USB", u"Micro de l'\u00E9quipe", u"USB"};
    QtMainWindow& w = open(desktop, {2, 7, 1, {}});
    QTest::mouseClick(&w.imageButton(5), Qt::LeftButton);  // the webcam on
    ASSERT_TRUE(webcam.running);

    settingsThroughMenu([&](QWidget& settings) {
        EXPECT_EQ(settings.windowTitle(), QStringLiteral("General Settings"));
        EXPECT_EQ(settings.parentWidget(), &w);
        const std::vector<std::u16string> audioRows = {u"No Audio", u"USB",
                                                       u"Micro de l'\u00E9quipe", u"USB"};
        EXPECT_EQ(Rows(settings, "audioList"), audioRows);
        EXPECT_EQ(Child<QComboBox>(settings, "resolutionList").currentIndex(), 2);
        EXPECT_EQ(Child<QComboBox>(settings, "audioList").currentIndex(), 3);  // the last row
        EXPECT_EQ(Child<QComboBox>(settings, "webcamPositionList").currentIndex(), 1);
        Child<QComboBox>(settings, "resolutionList").setCurrentIndex(0);
        Child<QComboBox>(settings, "webcamPositionList").setCurrentIndex(3);
        Click(settings, "closeButton");
    });
    EXPECT_TRUE(store.saved.empty());
    EXPECT_TRUE(webcam.placedAt.empty());
    EXPECT_EQ(w.presenter().settings().webcamPosition, 1);

    desktop.audioInputs = {u"USB"};  // one went away
    settingsThroughMenu([&](QWidget& settings) {
        EXPECT_EQ(Rows(settings, "audioList"), (std::vector<std::u16string>{u"No Audio", u"USB"}));
        EXPECT_EQ(Child<QComboBox>(settings, "resolutionList").currentIndex(), 2);  // as before
        Child<QComboBox>(settings, "webcamPositionList").setCurrentIndex(3);  // "Bottom-Right"
        Click(settings, "applyButton");
    });
    EXPECT_EQ(desktop.audioListings, 2);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0].resolutionIndex, 2);
    EXPECT_EQ(store.saved[0].audioDeviceIndex, 1);
    EXPECT_EQ(store.saved[0].webcamPosition, 3);
    EXPECT_EQ(webcam.placedAt, std::vector<int32_t>{3});
    EXPECT_EQ(w.presenter().settings().webcamPosition, 3);
}

// The entry chosen again while the window is open brings that window back
// instead of a second one, and the main window keeps working meanwhile.
TEST_F(MainWindowDialogsTest, SecondOpeningWhileOpenRaisesTheSameWindow) {
    QtMainWindow& w = open(desktop);
    settingsThroughMenu([&](QWidget& settings) {
        QTest::mouseClick(&w.imageButton(4), Qt::LeftButton);  // the microphone, still usable
        EXPECT_FALSE(w.presenter().microphoneEnabled());
        menuAction(kCommandGeneralSettings)->trigger();  // returns at once
        EXPECT_EQ(w.openSettingsWindow(), &settings);
        EXPECT_EQ(w.findChildren<QComboBox*>(QStringLiteral("audioList")).size(), 1);
        settings.close();
    });
    EXPECT_EQ(desktop.audioListings, 1);
}

// With the program's own desktop: the year of the clock at the moment of
// opening and the Linux description, from the menu and both accelerators.
TEST_F(MainWindowDialogsTest, AboutFromTheMenuAndTheAcceleratorsTellsTheYear) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtDesktop realDesktop("");
    QtMainWindow& w = open(realDesktop, {}, FromQString(folder.path()));
    const std::vector<std::function<void()>> openings = {
        [this] { menuAction(kCommandAbout)->trigger(); },
        [&w] { QTest::keyClick(&w, Qt::Key_Slash, Qt::AltModifier); },
        [&w] { QTest::keyClick(&w, Qt::Key_Question, Qt::AltModifier); },
    };
    for (size_t i = 0; i < openings.size(); ++i) {
        SCOPED_TRACE(i);
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, test_support::kDialogWaitMs));
        const int yearBefore = QDate::currentDate().year();
        bool shown = false;
        WhenShown([&w] { return w.openAboutWindow(); },
                  [&](QWidget& about) {
                      shown = true;
                      EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kestrelia"));
                      EXPECT_EQ(Child<QLabel>(about, "line3").text(),
                                QStringLiteral("Screen Recorder for Linux"));
                      const QString notice = Child<QLabel>(about, "line5").text();
                      const int yearAfter = QDate::currentDate().year();  // New Year's Eve
                      EXPECT_TRUE(notice.contains(QString::number(yearBefore)) ||
                                  notice.contains(QString::number(yearAfter)))
                          << notice.toStdString();
                      about.close();
                  });
        openings[i]();
        EXPECT_TRUE(shown);
        EXPECT_EQ(w.openAboutWindow(), nullptr);
    }
}

}  // namespace
}  // namespace kestrelia
