#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/single_instance.h"

namespace kestrelia {
namespace {

constexpr int kTimeoutMs = 2000;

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

}  // namespace
}  // namespace kestrelia
