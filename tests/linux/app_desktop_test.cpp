#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/qt_desktop.h"
#include "widgets/qt_text.h"

namespace kestrelia {
namespace {

TEST(QtDesktopTest, WithoutAnXDisplayThePrimaryScreenComesFromQt) {
    QtDesktop desktop("");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(desktop.primaryScreen(),
              (CaptureRegion{screen.x(), screen.y(), screen.width(), screen.height()}));
    EXPECT_EQ(desktop.pathStyle(), PathStyle::Posix);
}

TEST(QtDesktopTest, CreatesTheFolderWithItsMissingParents) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QtDesktop desktop("");
    desktop.createFolder(FromQString(root.filePath(QStringLiteral("Kestrelia"))));
    desktop.createFolder(FromQString(root.filePath(QStringLiteral("Kestrelia"))));  // exists
    // A new account without ~/Pictures.
    desktop.createFolder(FromQString(root.filePath(QStringLiteral("Pictures/Kestrelia"))));
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("Kestrelia"))).exists());
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("Pictures/Kestrelia"))).exists());
}

TEST(QtDesktopTest, SleepWaitsAtLeastTheTimeAskedAndTicksFollow) {
    QtDesktop desktop("");
    const uint32_t before = desktop.tickCountMs();
    desktop.sleepMs(30);
    const uint32_t elapsed = desktop.tickCountMs() - before;
    EXPECT_GE(elapsed, 30u);
    // Only catches a wrong unit: a loaded machine may wake the sleeper late.
    EXPECT_LT(elapsed, 10'000u);
}

}  // namespace
}  // namespace kestrelia
