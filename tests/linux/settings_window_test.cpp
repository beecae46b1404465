/*
 * Drives SettingsWindow on the shared Xvfb-backed QApplication. The fixture's run hands WhenShown
 * a way to find the open window and an action, then calls settings.run, which comes back only once
 * the window has closed; so each action must close the window, apply, or end the run some other
 * way. The tests check placement, fonts, colours and list rows, and that Apply alone writes back
 * into PendingSettings. They also check that the window belongs to the owner without blocking it
 * and that the run ends with the owner. FixedDialogInnerSize is checked on its own.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialogs/dialog_texts.h"
#include "dialog_test_support.h"
#include "linux/dialogs/dialog_size.h"
#include "linux/dialogs/settings_layout.h"
#include "linux/dialogs/settings_window.h"
#include "linux/widgets/dark_button.h"
#include "linux/widgets/qt_text.h"

namespace kestrelia {
namespace {

using test_support::kDialogWaitMs;
using test_support::TestOwner;
using test_support::WhenShown;

// Grabs what the widget paints, converts it to RGB32 and forces full alpha, so comparisons look at
// colour only.
QRgb PixelAt(QWidget& widget, int x, int y) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(x, y) | 0xFF000000u;
}

// Gives layout colours the same full alpha as PixelAt.
QRgb Opaque(uint32_t rgb) {
    return rgb | 0xFF000000u;
}

QRect ToQRect(const ControlRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

std::vector<std::u16string> Rows(const QComboBox& list) {
    std::vector<std::u16string> rows;
    for (int i = 0; i < list.count(); ++i) {
        rows.push_back(FromQString(list.itemText(i)));
    }
    return rows;
}

class SettingsWindowTest : public ::testing::Test {
  protected:
    // Runs the window for `pending`; act sees it once it is on the screen.
    void run(PendingSettings& pending, std::function<void(QWidget&)> act) {
        // WhenShown is set up first because settings.run does not return while the window is open.
        WhenShown([this] { return settings.openWindow(); }, std::move(act));
        settings.run(pending);
    }

    template <typename T>
    static T& child(QWidget& window, const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    static void click(QWidget& window, const char* buttonName) {
        QTest::mouseClick(&child<QAbstractButton>(window, buttonName), Qt::LeftButton);
    }

    // A pointer, so that a test can destroy the owner while the window is open; declared before
    // settings, which holds a reference to it, so it is made first and destroyed last.
    std::unique_ptr<TestOwner> owner = std::make_unique<TestOwner>();
    SettingsWindow settings{*owner};
};

TEST_F(SettingsWindowTest, OpensCentredOnTheOwnerAtItsSizeWithTheControlsInPlace) {
    PendingSettings pending;
    run(pending, [&](QWidget& window) {
        EXPECT_EQ(window.windowTitle(), ToQString(kSettingsTitle));
        // 460 x 390 over the owner's 521 x 311 at (100, 120): the negative
        // half truncates toward zero.
        EXPECT_EQ(window.frameGeometry(), QRect(130, 81, 460, 390));
        // Equal limits keep the window at a fixed size.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());

        const struct {
            const char* name;
            ControlRect rect;
            std::u16string_view text;
            int fontPx;
            int weight;
        } fixed[] = {
            {"heading", kSettingsHeadingRect, kSettingsHeading, 16, 600},
            {"resolutionLabel", kResolutionLabelRect, kResolutionLabel, 14, 400},
            {"audioLabel", kAudioDeviceLabelRect, kAudioDeviceLabel, 14, 400},
            {"webcamPositionLabel", kWebcamPositionLabelRect, kWebcamPositionLabel, 14, 400},
            {"closeButton", kCloseButtonRect, kCloseButtonText, 14, 400},
            {"applyButton", kApplyButtonRect, kApplySettingsText, 16, 600},
        };
        for (const auto& c : fixed) {
            SCOPED_TRACE(c.name);
            QWidget& control = child<QWidget>(window, c.name);
            EXPECT_EQ(control.geometry(), ToQRect(c.rect));
            EXPECT_EQ(control.font().pixelSize(), c.fontPx);
            EXPECT_EQ(control.font().weight(), c.weight);
            const auto* label = qobject_cast<QLabel*>(&control);
            const auto* button = qobject_cast<QAbstractButton*>(&control);
            // Each entry in the table is either a label or a button.
            EXPECT_EQ(label != nullptr ? label->text() : button->text(), ToQString(c.text));
            if (label != nullptr) {
                EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(),
                          Opaque(kSettingsLabelTextRgb));
            }
        }
        // Apply alone is drawn as a DarkButton.
        EXPECT_NE(dynamic_cast<DarkButton*>(&child<QWidget>(window, "applyButton")), nullptr);

        // The lists keep their own field height; the rest is the drop-down.
        const struct {
            const char* name;
            ControlRect rect;
        } lists[] = {{"resolutionList", kResolutionListRect},
                     {"audioList", kAudioListRect},
                     {"webcamPositionList", kWebcamPositionListRect}};
        for (const auto& c : lists) {
            SCOPED_TRACE(c.name);
            auto& list = child<QComboBox>(window, c.name);
            // Only the position and width are fixed by the layout; the height is the list's own.
            EXPECT_EQ(list.geometry().topLeft(), QPoint(c.rect.x, c.rect.y));
            EXPECT_EQ(list.width(), c.rect.width);
            EXPECT_EQ(list.font().pixelSize(), 14);
            // Inside the field, right of the text and left of the arrow.
            EXPECT_EQ(PixelAt(list, 300, list.height() / 2), Opaque(kSettingsListRgb));
        }
        // A point on the window's background, outside every control.
        EXPECT_EQ(PixelAt(window, 4, 60), Opaque(kBackgroundRgb));
        window.close();
    });
}

// Centred on an owner at the screen's origin the window would start 39 px
// above the screen, its title bar out of reach; it moves down just that far.
TEST_F(SettingsWindowTest, OwnerAtTheOriginStillOpensItWhollyOnTheScreen) {
    owner->move(0, 0);
    // The window manager places the owner without waiting, so the test waits until the frame
    // really is at the origin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->frameGeometry().topLeft() == QPoint(0, 0); },
                                kDialogWaitMs));
    PendingSettings pending;
    run(pending, [&](QWidget& window) {
        // x = 0 + (521 - 460) / 2 = 30; y would be (311 - 390) / 2 = -39 and is raised to 0.
        EXPECT_EQ(window.frameGeometry(), QRect(30, 0, 460, 390));
        EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
        window.close();
    });
}

// Above the main window and tied to it, yet the main window takes clicks.
TEST_F(SettingsWindowTest, BelongsToTheOwnerWithoutBlockingIt) {
    PendingSettings pending;
    int ownerClicks = 0;
    QObject::connect(&owner->button(), &QPushButton::clicked, [&] { ++ownerClicks; });
    run(pending, [&](QWidget& window) {
        EXPECT_EQ(window.windowHandle()->transientParent(), owner->windowHandle());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // No modal widget, so the main window still takes input.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        const QPoint onButton = owner->button().mapToGlobal(owner->button().rect().center());
        ASSERT_FALSE(window.frameGeometry().contains(onButton));
        // A real pointer click through the X server at the centre of the owner's button, outside
        // the settings window.
        ASSERT_TRUE(test_support::ClickOnScreen(onButton)) << "xdotool failed";
        EXPECT_TRUE(QTest::qWaitFor([&] { return ownerClicks == 1; }, kDialogWaitMs));
        EXPECT_TRUE(window.isVisible());
        window.close();
    });
}

TEST_F(SettingsWindowTest, FirstOpeningListsEveryRowWithTheFirstOnesSelected) {
    PendingSettings pending;
    // The duplicate names stay as separate rows.
    pending.deviceNames = {u"USB Microphone", u"Micro de l'\u00E9quipe", u"USB Microphone"};
    run(pending, [&](QWidget& window) {
        const auto& resolution = child<QComboBox>(window, "resolutionList");
        const auto& audio = child<QComboBox>(window, "audioList");
        const auto& position = child<QComboBox>(window, "webcamPositionList");
        EXPECT_EQ(Rows(resolution),
                  std::vector<std::u16string>(kResolutionRows.begin(), kResolutionRows.end()));
        // "No Audio" comes first, so device i of deviceNames sits at row i + 1.
        const std::vector<std::u16string> audioRows = {
            u"No Audio", u"USB Microphone", u"Micro de l'\u00E9quipe", u"USB Microphone"};
        EXPECT_EQ(Rows(audio), audioRows);
        EXPECT_EQ(Rows(position), std::vector<std::u16string>(kWebcamPositionRows.begin(),
                                                              kWebcamPositionRows.end()));
        EXPECT_EQ(resolution.currentText(), QStringLiteral("1080p  (1920\u00D71080)"));
        EXPECT_EQ(audio.currentText(), QStringLiteral("No Audio"));
        EXPECT_EQ(position.currentText(), QStringLiteral("Top-Left"));
        click(window, "applyButton");
    });
    EXPECT_TRUE(pending.applied);
    EXPECT_EQ(pending.resolutionIndex, 0);
    EXPECT_EQ(pending.audioDeviceIndex, 0);
    EXPECT_EQ(pending.webcamPosition, 0);
}

TEST_F(SettingsWindowTest, ApplyRecordsTheChosenRows) {
    // The values are resolution row, audio row, webcam corner, whether applied, and the device
    // names.
    PendingSettings pending{1, 1, 0, false, {u"USB Microphone"}};
    run(pending, [&](QWidget& window) {
        child<QComboBox>(window, "webcamPositionList").setCurrentIndex(3);  // "Bottom-Right"
        click(window, "applyButton");
    });
    EXPECT_TRUE(pending.applied);
    EXPECT_EQ(pending.resolutionIndex, 1);
    EXPECT_EQ(pending.audioDeviceIndex, 1);
    EXPECT_EQ(pending.webcamPosition, 3);
    // Applying also closes the window.
    EXPECT_EQ(settings.openWindow(), nullptr);
}

TEST_F(SettingsWindowTest, CloseButtonAndCloseBoxLeaveThePendingCopyAlone) {
    const struct {
        const char* name;
        std::function<void(QWidget&)> closeIt;
    } cases[] = {
        {"Close", [](QWidget& window) { click(window, "closeButton"); }},
        // What the window manager's close box comes down to.
        {"close box", [](QWidget& window) { window.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows changed below must not reach these starting values.
        PendingSettings pending{2, 1, 1, false, {u"USB Microphone"}};
        run(pending, [&](QWidget& window) {
            child<QComboBox>(window, "resolutionList").setCurrentIndex(0);
            child<QComboBox>(window, "audioList").setCurrentIndex(0);
            child<QComboBox>(window, "webcamPositionList").setCurrentIndex(3);
            c.closeIt(window);
        });
        EXPECT_FALSE(pending.applied);
        EXPECT_EQ(pending.resolutionIndex, 2);
        EXPECT_EQ(pending.audioDeviceIndex, 1);
        EXPECT_EQ(pending.webcamPosition, 1);
        EXPECT_EQ(settings.openWindow(), nullptr);
    }
}

// Stored rows past a list's end: the device chosen at row 2 has gone and the
// last one is shown; a corner out of range shows none, and applying stores 0.
TEST_F(SettingsWindowTest, RowsPastTheEndFallBackAsTheRulesSay) {
    // Resolution 7 shows as row 2, the list's last; audio row 2 with one device shows row 1;
    // corner 9 selects nothing.
    PendingSettings pending{7, 2, 9, false, {u"USB Microphone"}};
    run(pending, [&](QWidget& window) {
        EXPECT_EQ(child<QComboBox>(window, "resolutionList").currentIndex(), 2);
        EXPECT_EQ(child<QComboBox>(window, "audioList").currentText(),
                  QStringLiteral("USB Microphone"));
        EXPECT_EQ(child<QComboBox>(window, "webcamPositionList").currentIndex(), -1);
        click(window, "applyButton");
    });
    EXPECT_TRUE(pending.applied);
    EXPECT_EQ(pending.resolutionIndex, 2);
    // Row 1 is what was shown, and the empty corner list is stored as 0.
    EXPECT_EQ(pending.audioDeviceIndex, 1);
    EXPECT_EQ(pending.webcamPosition, 0);
}

TEST_F(SettingsWindowTest, SecondOpeningBringsTheOpenWindowToTheFront) {
    PendingSettings pending;
    run(pending, [&](QWidget& window) {
        // The owner takes focus first, so the second run has to bring the window back to the
        // front.
        owner->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner->isActiveWindow(); }, kDialogWaitMs));
        PendingSettings second;
        settings.run(second);  // returns at once
        EXPECT_EQ(settings.openWindow(), &window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kDialogWaitMs));
        window.close();
    });
    settings.raise();  // nothing open: nothing happens
    EXPECT_EQ(settings.openWindow(), nullptr);
}

// As the program wires it, the main window's closing quits the application:
// the open settings window must not keep the program alive.
TEST_F(SettingsWindowTest, ClosingTheOwnerWhileOpenStillEndsTheProgram) {
    // An exit code other than 0, so a run that hangs is told apart from the owner's quit.
    constexpr int kWatchdogExit = 99;
    // Queued like the program's own wiring, so the quit runs once control is back in the event
    // loop.
    owner->onClose = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    PendingSettings pending;
    bool returned = false;
    // Started from inside exec, so the quit from the owner's close reaches this event loop.
    QTimer::singleShot(0, [&] {
        run(pending, [&](QWidget&) { owner->close(); });
        returned = true;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kWatchdogExit); });
    watchdog.start(kDialogWaitMs);
    // 0 means the owner's quit ended exec before the watchdog fired.
    EXPECT_EQ(QApplication::exec(), 0);
    // settings.run came back after the owner closed.
    EXPECT_TRUE(returned);
    EXPECT_FALSE(pending.applied);
}

TEST_F(SettingsWindowTest, DestroyingTheOwnerWhileOpenEndsTheRun) {
    PendingSettings pending;
    // The owner is destroyed from inside the action, and the run must end without touching it
    // again.
    run(pending, [&](QWidget&) { owner.reset(); });
    EXPECT_EQ(settings.openWindow(), nullptr);
    EXPECT_FALSE(pending.applied);
}

// The inner size is the outer size less the frame, but never below what the controls need: 460 -
// 40 = 420 is raised to 444 and 390 - 120 = 270 to 302.
TEST(FixedDialogInnerSizeTest, LeavesTheFrameItsShareDownToWhatTheControlsNeed) {
    const QSize outer(460, 390);
    const QSize needed(444, 302);
    const struct {
        QSize frame;
        QSize inner;
    } cases[] = {
        {{0, 0}, {460, 390}},     // no window manager
        {{2, 30}, {458, 360}},    // a thin border and a title bar
        {{40, 120}, {444, 302}},  // a frame that would crowd the controls
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedDialogInnerSize(outer, c.frame, needed), c.inner)
            << c.frame.width() << "x" << c.frame.height();
    }
}

}  // namespace
}  // namespace kestrelia
