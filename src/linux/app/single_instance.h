#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kestrelia {

// One copy of the program per user session. The first copy holds a lock
// file and listens on a local socket, both in a folder of this user; a later
// copy fails to take the lock and asks the first to show its window. A lock
// left by a copy that crashed is taken over, and so is one that nobody
// answers for (a damaged or empty lock file, whose holder cannot be told).
//
// The first copy serves one request per connection and closes each one
// after it, or after about a second of silence, and holds only a few at
// once: idle or flooding clients cannot use up its descriptors. Should the
// socket still stop listening (Qt closes it for good when an accept
// fails), it listens again.
//
// Without a folder (an empty one) there is no guard: every copy is first.
// The same holds for a copy that took the lock but cannot listen: it lets go
// of the lock rather than keep later copies out while they cannot reach it.
class SingleInstance final {
  public:
    // folder: where the lock and the socket live (the user's runtime folder).
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True for the first copy, which from now on hears requests to show
    // itself if it could start listening.
    bool claim();
    // For a later copy: asks the first to show its window; false when it
    // could not be reached within the time given.
    bool askRunningCopyToShow(int timeoutMs) const;
    // claim, and for a later copy askRunningCopyToShow; a lock that nobody
    // answers for within the time is taken as left behind, removed, and
    // claimed once more. The lock of a copy that still runs is never
    // removed, since that copy holds it locked. True when this copy is the
    // first.
    bool claimOrHandOver(int timeoutMs);
    // Runs in the first copy whenever a later copy asks.
    void onShowRequested(std::function<void()> handler) { showRequested_ = std::move(handler); }
    // Whether this copy listens for later ones.
    bool listening() const { return server_ != nullptr && server_->isListening(); }

  private:
    bool listen(QLocalServer& server);
    void acceptRequests();
    void listenAgainIfStopped();

    // All of these belong to the thread that claimed.
    QString socketPath_;
    std::optional<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> showRequested_;
    int openConnections_ = 0;
    QTimer listenWatch_;
};

// This user's folder for the lock and the socket: the XDG runtime folder,
// else "kestrelia-<user id>" in the temporary folder, made if missing. Either
// must be a real folder (not a link) of this user that nobody else may enter,
// since whoever controls it could stand in for the first copy or keep every
// copy out. Empty when neither is fit: the program then runs unguarded.
QString SingleInstanceFolder();

}  // namespace kestrelia
