#include "app/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdio>

namespace kestrelia {

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr int kConnectRetryMs = 50;

// A folder fit to hold the lock and the socket: a directory, not a link, of
// this user, closed to everybody else.
bool IsPrivateFolder(const QString& path) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 07777) == 0700;
}

void Warn(const QString& sentence) {
    std::fprintf(stderr, "kestrelia: %s\n", sentence.toLocal8Bit().constData());
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder) {
    if (folder.isEmpty()) {
        return;
    }
    socketPath_ = folder + QStringLiteral("/kestrelia.socket");
    lock_.emplace(folder + QStringLiteral("/kestrelia.lock"));
    // Only a holder that no longer runs makes a lock stale, however old it is.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
}

bool SingleInstance::claim() {
    if (!lock_) {
        return true;
    }
    if (!lock_->tryLock(0)) {
        return false;
    }
    // A socket file left by a copy that crashed would block the listen.
    QLocalServer::removeServer(socketPath_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) {
        // Holding the lock now would turn every later copy away with nobody
        // to hand over to, for as long as this one runs.
        Warn(QStringLiteral("cannot listen on %1 (%2); later copies will start on their own.")
                 .arg(socketPath_, server->errorString()));
        lock_->unlock();
        return true;
    }
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, [this] { acceptRequests(); });
    return true;
}

void SingleInstance::acceptRequests() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        QObject::connect(connection, &QLocalSocket::disconnected, connection,
                         &QObject::deleteLater);
        QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
            if (connection->readAll().startsWith(kShowRequest) && showRequested_) {
                showRequested_();
            }
        });
    }
}

bool SingleInstance::askRunningCopyToShow(int timeoutMs) const {
    if (socketPath_.isEmpty()) {
        return false;
    }
    // The first copy takes the lock a moment before it listens; a copy
    // started in between keeps trying until the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        if (deadline.remainingTime() <= kConnectRetryMs) {
            return false;
        }
        socket.abort();
        QThread::msleep(kConnectRetryMs);
    }
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    socket.disconnectFromServer();
    return sent;
}

QString SingleInstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime)) {
        return runtime;
    }
    const QString folder =
        QDir::tempPath() + QStringLiteral("/kestrelia-%1").arg(static_cast<qulonglong>(getuid()));
    // mkdir does not follow a link put in its place, and leaves whatever
    // exists alone: that is checked below, never repaired. The umask may
    // have taken bits from a folder just made, which only its maker may add.
    const QByteArray name = QFile::encodeName(folder);
    if (mkdir(name.constData(), 0700) == 0) {
        chmod(name.constData(), 0700);
    } else if (errno != EEXIST) {
        Warn(QStringLiteral("cannot make %1; running without the single-copy check.").arg(folder));
        return {};
    }
    if (!IsPrivateFolder(folder)) {
        Warn(QStringLiteral("%1 is not a private folder of this user; running without the "
                            "single-copy check.")
                 .arg(folder));
        return {};
    }
    return folder;
}

}  // namespace kestrelia
