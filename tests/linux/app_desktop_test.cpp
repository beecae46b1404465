#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "linux/app/chosen_folder.h"
#include "linux/app/qt_desktop.h"
#include "linux/widgets/qt_text.h"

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

TEST(ChosenFolderTest, AFolderWhoseNameIsNotUtf8IsToldNotTaken) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray rootBytes = QFile::encodeName(root.path());
    struct Case {
        const char* name;   // as the folder is spelt on disk; null: not made
        const char* shown;  // as the chooser hands it over, in UTF-8
        bool notCarried;
    };
    const Case cases[] = {
        {"clips", "clips", false},
        {"x\xff", "x\xEF\xBF\xBD", true},
        // U+FFFD spelt out on disk is an ordinary name.
        {"y\xEF\xBF\xBD", "y\xEF\xBF\xBD", false},
        // Gone since it was picked: made again when the recording starts.
        {nullptr, "gone", false},
    };
    for (const Case& c : cases) {
        if (c.name != nullptr) {
            // By its bytes: Qt would make the replaced name instead.
            ASSERT_EQ(mkdir((rootBytes + "/" + c.name).constData(), 0700), 0) << c.shown;
        }
        const QString shown = root.path() + "/" + QString::fromUtf8(c.shown);
        const FolderChoice choice = ChosenFolder(shown);
        EXPECT_EQ(choice.nameNotCarried, c.notCarried) << c.shown;
        EXPECT_EQ(choice.folder, FromQString(shown)) << c.shown;
    }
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
