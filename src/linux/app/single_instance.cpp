#include "linux/app/single_instance.h"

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
constexpr qint64 kShowRequestBytes = sizeof(kShowRequest) - 1;
constexpr int kConnectRetryMs = 50;
// A later copy writes its request at once; one silent for this long is
// dropped, so that idle clients cannot hold descriptors.
constexpr int kIdleConnectionMs = 1000;
// Connections served at once, and those Qt may hold accepted beyond them;
// the rest wait in the kernel's queue, which holds no descriptor of ours.
constexpr int kMaxOpenConnections = 4;
constexpr int kMaxPendingConnections = 2;
constexpr int kListenBacklog = 8;
// How often a server that stopped is noticed and started again.
constexpr int kListenWatchMs = 1000;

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
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(kMaxPendingConnections);
    server->setListenBacklogSize(kListenBacklog);
    if (!listen(*server)) {
        // Holding the lock now would turn every later copy away with nobody
        // to hand over to, for as long as this one runs.
        Warn(QStringLiteral("cannot listen on %1 (%2); later copies will start on their own.")
                 .arg(socketPath_, server->errorString()));
        lock_->unlock();
        return true;
    }
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { acceptRequests(); });
    QObject::connect(&listenWatch_, &QTimer::timeout, server_.get(),
                     [this] { listenAgainIfStopped(); });
    listenWatch_.start(kListenWatchMs);
    return true;
}

bool SingleInstance::claimOrHandOver(int timeoutMs) {
    if (claim()) {
        return true;
    }
    if (askRunningCopyToShow(timeoutMs)) {
        return false;
    }
    // Qt removes the file only when it can lock it itself, which a copy
    // that runs prevents for as long as it holds the lock.
    return lock_->removeStaleLockFile() && claim();
}

bool SingleInstance::listen(QLocalServer& server) {
    // A socket file left by a copy that crashed, or by a server that
    // stopped, would block the listen; the lock makes it ours to remove.
    QLocalServer::removeServer(socketPath_);
    return server.listen(socketPath_);
}

void SingleInstance::acceptRequests() {
    while (openConnections_ < kMaxOpenConnections) {
        QLocalSocket* connection = server_->nextPendingConnection();
        if (connection == nullptr) {
            return;
        }
        ++openConnections_;
        // The server is the context: its own end destroys the connections
        // after this object is gone.
        QObject::connect(connection, &QObject::destroyed, server_.get(), [this] {
            --openConnections_;
            QTimer::singleShot(0, server_.get(), [this] { acceptRequests(); });
        });
        const auto drop = [connection] {
            connection->abort();
            connection->deleteLater();
        };
        QObject::connect(connection, &QLocalSocket::disconnected, connection, drop);
        QTimer::singleShot(kIdleConnectionMs, connection, drop);
        connection->setReadBufferSize(kShowRequestBytes);
        const auto serve = [this, connection, drop] {
            if (!connection->canReadLine() && connection->bytesAvailable() < kShowRequestBytes) {
                return;  // the rest of the line is on its way
            }
            const bool show = connection->readLine(kShowRequestBytes + 1) == kShowRequest;
            drop();
            if (show && showRequested_) {
                showRequested_();
            }
        };
        QObject::connect(connection, &QLocalSocket::readyRead, connection, serve);
        // A connection that waited its turn may have brought its request
        // already, with nobody to hear the signal then.
        serve();
    }
}

void SingleInstance::listenAgainIfStopped() {
    // A failed listen is tried again at the next tick: out of descriptors
    // now need not mean out of them then.
    if (!server_->isListening()) {
        listen(*server_);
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
