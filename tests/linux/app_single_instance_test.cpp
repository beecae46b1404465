#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "linux/app/single_instance.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
    EXPECT_TRUE(second.askRunningCopyToShow(kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 2; }, kTimeoutMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, kTimeoutMs));
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int showRequests = 0;
    first.onShowRequested([&showRequests] { ++showRequests; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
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

// Lock files that name no copy anybody can reach: no guard may keep a later
// start out for good, whatever the file holds.
TEST(SingleInstanceTest, LockThatNobodyAnswersForIsTakenOver) {
    const QByteArray runningProcess = QByteArray::number(QCoreApplication::applicationPid()) +
                                      '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                                      QSysInfo::machineHostName().toUtf8() + '\n';
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\xff\x00\x13 not a lock\n", 16)},
        {"naming a process that runs (its number reused)", runningProcess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QFile lockFile(folder.filePath("kestrelia.lock"));
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
        lockFile.write(c.contents);
        lockFile.close();

        SingleInstance next(folder.path());
        ASSERT_TRUE(next.claimOrHandOver(200));
        EXPECT_TRUE(next.listening());
        int showRequests = 0;
        next.onShowRequested([&showRequests] { ++showRequests; });
        SingleInstance later(folder.path());
        EXPECT_FALSE(later.claimOrHandOver(kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
    }
}

// The other side: a copy that runs keeps its lock even when its socket is
// gone and nobody answers.
TEST(SingleInstanceTest, LockOfARunningCopyIsNeverTakenOver) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    ASSERT_TRUE(QFile::remove(folder.filePath("kestrelia.socket")));

    SingleInstance later(folder.path());
    EXPECT_FALSE(later.claimOrHandOver(200));
    EXPECT_FALSE(later.listening());
    EXPECT_TRUE(QFile::exists(folder.filePath("kestrelia.lock")));
}

// The highest descriptor number this process may open, for one test.
class ScopedDescriptorLimit {
  public:
    explicit ScopedDescriptorLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &old_); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

  private:
    rlimit old_{};
};

// One more than the highest descriptor open now: a limit there leaves none.
rlim_t DescriptorsInUse() {
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    return static_cast<rlim_t>(highest) + 1;
}

bool ConnectTo(int fd, const QString& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(),
                std::min<size_t>(path.size(), sizeof(address.sun_path) - 1));
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

int QuietSocket() {
    return socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A client of the socket that says nothing: a non-blocking connect, -1
// when the server's queue is full.
int ConnectQuietly(const QString& socketPath) {
    const int fd = QuietSocket();
    if (fd >= 0 && !ConnectTo(fd, socketPath)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Takes every descriptor this process may still open, for one test.
class NoFreeDescriptors {
  public:
    NoFreeDescriptors() : limit_(DescriptorsInUse()) {
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) {
            taken_.push_back(fd);
        }
    }
    ~NoFreeDescriptors() {
        for (const int fd : taken_) {
            close(fd);
        }
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

  private:
    ScopedDescriptorLimit limit_;
    std::vector<int> taken_;
};

// Whether the server closed its end: end of stream, not merely no data yet.
bool ClosedByServer(int fd) {
    char byte = 0;
    const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// A later copy in a thread of its own, so that this one's event loop runs.
class AskingCopy {
  public:
    explicit AskingCopy(const QString& folder)
        : thread_([this, folder] {
              const SingleInstance later(folder);
              reached_ = later.askRunningCopyToShow(kTimeoutMs);
          }) {}
    ~AskingCopy() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool reached() {
        thread_.join();
        return reached_;
    }

  private:
    bool reached_ = false;
    std::thread thread_;
};

// Clients that stay silent, or write something that is no request, are let
// go within about a second each and ask for nothing.
TEST(SingleInstanceTest, ConnectionsThatSayNothingUsefulAreClosed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int showRequests = 0;
    first.onShowRequested([&showRequests] { ++showRequests; });
    const QString socketPath = folder.filePath("kestrelia.socket");
    const std::string says[] = {"", "", "sh", "hello\n", std::string(4096, 'x')};
    std::vector<int> clients;
    for (const std::string& text : says) {
        const int fd = ConnectQuietly(socketPath);
        ASSERT_GE(fd, 0);
        if (!text.empty()) {
            ASSERT_GT(send(fd, text.data(), text.size(), MSG_NOSIGNAL), 0);
        }
        clients.push_back(fd);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(clients.begin(), clients.end(), ClosedByServer); }, kTimeoutMs));
    for (const int fd : clients) {
        close(fd);
    }
    EXPECT_EQ(showRequests, 0);

    AskingCopy later(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
    EXPECT_TRUE(later.reached());
}

// Another process that opens up to 1,100 connections to the socket within
// 5 s and says nothing on any of them; it holds them until it is ended.
class IdleFlood {
  public:
    explicit IdleFlood(const QString& socketPath) {
        if (pipe2(flooded_, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(done_, O_CLOEXEC) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            // Only system calls from here: the parent has threads.
            rlimit plenty{};
            getrlimit(RLIMIT_NOFILE, &plenty);
            plenty.rlim_cur = std::min<rlim_t>(plenty.rlim_max, 4096);
            setrlimit(RLIMIT_NOFILE, &plenty);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (int held = 0; held < 1100 && std::chrono::steady_clock::now() < until;) {
                if (ConnectQuietly(socketPath) >= 0) {
                    ++held;
                } else {
                    usleep(1000);
                }
            }
            char byte = 0;
            [[maybe_unused]] ssize_t ignored = write(flooded_[1], &byte, 1);
            close(done_[1]);
            ignored = read(done_[0], &byte, 1);
            _exit(0);
        }
    }
    ~IdleFlood() {
        close(done_[1]);
        if (child_ > 0) {
            waitpid(child_, nullptr, 0);
        }
    }
    IdleFlood(const IdleFlood&) = delete;
    IdleFlood& operator=(const IdleFlood&) = delete;

    bool over() {
        char byte = 0;
        return read(flooded_[0], &byte, 1) == 1;
    }

  private:
    int flooded_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t child_ = -1;
};

// A flood of idle connections while this process may open only a few
// descriptors more: the server keeps listening, and a later copy gets
// through once the flood has ended.
TEST(SingleInstanceTest, FloodOfIdleConnectionsDoesNotShutLaterCopiesOut) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int showRequests = 0;
    first.onShowRequested([&showRequests] { ++showRequests; });

    const ScopedDescriptorLimit fewMore(DescriptorsInUse() + 32);
    IdleFlood flood(folder.filePath("kestrelia.socket"));
    ASSERT_TRUE(QTest::qWaitFor([&flood] { return flood.over(); }, kTimeoutMs));
    AskingCopy later(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
    EXPECT_TRUE(later.reached());
}

// Qt closes a server for good when an accept fails, as it does with no
// descriptor left; the socket file goes with it. Once descriptors are free
// again the first copy listens anew.
TEST(SingleInstanceTest, ServerThatStoppedListensAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int showRequests = 0;
    first.onShowRequested([&showRequests] { ++showRequests; });
    const QString socketPath = folder.filePath("kestrelia.socket");
    {
        const int client = QuietSocket();
        ASSERT_GE(client, 0);
        const NoFreeDescriptors none;
        ASSERT_TRUE(ConnectTo(client, socketPath));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(socketPath); }, kTimeoutMs));
        close(client);
    }
    AskingCopy later(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, kTimeoutMs));
    EXPECT_TRUE(later.reached());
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
