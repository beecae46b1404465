#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "app/single_instance.h"

namespace kestrelia {
namespace {

// Generous: a loaded machine may take long to schedule the other side.
constexpr int kTimeoutMs = 30'000;

// What a copy that crashed leaves behind: its lock file, naming a process
// that no longer runs, and its socket file.
void LeaveCrashedCopy(const QString& folder) {
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(folder + QStringLiteral("/kestrelia.lock"));
        lock.tryLock(0);
        QLocalServer server;
        server.listen(folder + QStringLiteral("/kestrelia.socket"));
        _exit(0);  // no destructors: nothing is cleaned up
    }
    int status = 0;
    waitpid(child, &status, 0);
}

TEST(SingleInstanceTest, SecondCopyIsRefusedAndBringsTheFirstForward) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int showRequests = 0;
    first.onShowRequested([&showRequests] { ++showRequests; });

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.askRunningCopyToShow(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(showRequests, 1, kTimeoutMs);
    EXPECT_TRUE(second.askRunningCopyToShow(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(showRequests, 2, kTimeoutMs);
}

TEST(SingleInstanceTest, NextStartAfterTheFirstEndedIsTheFirstAgain) {
    QTemporaryDir folder;
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstanceTest, CopyThatCrashedDoesNotBlockTheNextStart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LeaveCrashedCopy(folder.path());
    ASSERT_TRUE(QFile::exists(folder.filePath("kestrelia.lock")));
    ASSERT_TRUE(QFile::exists(folder.filePath("kestrelia.socket")));

    SingleInstance next(folder.path());
    ASSERT_TRUE(next.claim());
    int showRequests = 0;
    next.onShowRequested([&showRequests] { ++showRequests; });
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(later.askRunningCopyToShow(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(showRequests, 1, kTimeoutMs);
}

TEST(SingleInstanceTest, AskingWithNobodyListeningFails) {
    QTemporaryDir folder;
    SingleInstance lonely(folder.path());
    EXPECT_FALSE(lonely.askRunningCopyToShow(200));
}

// Something at the socket's place that is no socket makes the listen fail.
// The copy then starts anyway, and must not keep the lock: later copies
// would take it that a copy runs, yet could never reach it.
TEST(SingleInstanceTest, CopyThatCannotListenLetsLaterCopiesStart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("kestrelia.socket")));

    SingleInstance first(folder.path());
    EXPECT_TRUE(first.claim());
    EXPECT_FALSE(first.listening());
    EXPECT_FALSE(QFile::exists(folder.filePath("kestrelia.lock")));
    SingleInstance later(folder.path());
    EXPECT_TRUE(later.claim());

    // Once the obstacle is gone the next copy guards again.
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("kestrelia.socket")));
    SingleInstance next(folder.path());
    ASSERT_TRUE(next.claim());
    EXPECT_TRUE(next.listening());
    SingleInstance last(folder.path());
    EXPECT_FALSE(last.claim());
}

// A copy started just after the first took the lock, before it listens.
TEST(SingleInstanceTest, AskingJustBeforeTheFirstListensStillReachesIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    bool reached = false;
    std::atomic<bool> asked{false};
    std::thread asking([&folder, &reached, &asked] {
        const SingleInstance later(folder.path());
        asked = true;
        reached = later.askRunningCopyToShow(kTimeoutMs);
    });
    // Only orders the two; were the asker slower, it would find the socket
    // at once, and the test would still pass.
    QTRY_VERIFY_WITH_TIMEOUT(asked.load(), kTimeoutMs);
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int showRequests = 0;
    first.onShowRequested([&showRequests] { ++showRequests; });
    QTRY_COMPARE_WITH_TIMEOUT(showRequests, 1, kTimeoutMs);
    asking.join();
    EXPECT_TRUE(reached);
}

TEST(SingleInstanceTest, WithoutAFolderEveryCopyIsFirst) {
    SingleInstance first{QString()};
    SingleInstance second{QString()};
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(second.claim());
    EXPECT_FALSE(first.listening());
    EXPECT_FALSE(second.askRunningCopyToShow(200));
}

// Points XDG_RUNTIME_DIR and the temporary folder elsewhere for one test.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

mode_t ModeOf(const QString& path) {
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The folder in the temporary folder: used only when it is this user's own
// and closed to others; anything else is left as it is and not used.
TEST(SingleInstanceFolderTest, TemporaryFolderIsUsedOnlyWhenPrivate) {
    const QString user = QStringLiteral("kestrelia-%1").arg(getuid());
    struct Case {
        const char* name;
        std::function<void(const QString& tmp, const QString& folder)> prepare;
        bool used;
    };
    std::vector<Case> cases = {
        {"missing", [](const QString&, const QString&) {}, true},
        {"private", [](const QString&, const QString& f) { mkdir(qPrintable(f), 0700); }, true},
        {"open to others",
         [](const QString&, const QString& f) {
             mkdir(qPrintable(f), 0700);
             chmod(qPrintable(f), 0755);
         },
         false},
        {"link to a private folder",
         [](const QString& tmp, const QString& f) {
             mkdir(qPrintable(tmp + "/elsewhere"), 0700);
             symlink(qPrintable(tmp + "/elsewhere"), qPrintable(f));
         },
         false},
        {"a file",
         [](const QString&, const QString& f) {
             QFile file(f);
             file.open(QIODevice::WriteOnly);
         },
         false},
    };
    if (getuid() == 0) {
        cases.push_back({"another user's",
                         [](const QString&, const QString& f) {
                             mkdir(qPrintable(f), 0700);
                             ASSERT_EQ(chown(qPrintable(f), 65534, 65534), 0);
                         },
                         false});
    }
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", QByteArray());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
        const QString folder = tmp.filePath(user);
        c.prepare(tmp.path(), folder);
        const mode_t modeBefore = ModeOf(folder);

        const QString chosen = SingleInstanceFolder();
        if (c.used) {
            EXPECT_EQ(chosen, folder);
            EXPECT_EQ(ModeOf(folder), 0700u);
            SingleInstance first(chosen);
            EXPECT_TRUE(first.claim());
            EXPECT_TRUE(first.listening());
        } else {
            EXPECT_EQ(chosen, QString());
            EXPECT_EQ(ModeOf(folder), modeBefore) << "left as it was";
        }
    }
}

TEST(SingleInstanceFolderTest, RuntimeFolderComesFirstWhenPrivate) {
    QTemporaryDir tmp;
    QTemporaryDir runtime;
    ASSERT_TRUE(tmp.isValid() && runtime.isValid());
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    const ScopedEnvironment xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ASSERT_EQ(chmod(qPrintable(runtime.path()), 0700), 0);
    EXPECT_EQ(SingleInstanceFolder(), runtime.path());

    ASSERT_EQ(chmod(qPrintable(runtime.path()), 0777), 0);
    EXPECT_EQ(SingleInstanceFolder(), tmp.filePath(QStringLiteral("kestrelia-%1").arg(getuid())));
}

}  // namespace
}  // namespace kestrelia
