#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrelia {

// One copy of the program per user session. The first copy holds a lock
// file and listens on a local socket, both in a folder of this user; a later
// copy fails to take the lock and asks the first to show its window. A lock
// left by a copy that crashed is taken over.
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
    // Runs in the first copy whenever a later copy asks.
    void onShowRequested(std::function<void()> handler) { showRequested_ = std::move(handler); }
    // Whether this copy listens for later ones.
    bool listening() const { return server_ != nullptr; }

  private:
    void acceptRequests();

    QString socketPath_;
    std::optional<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> showRequested_;
};

// This user's folder for the lock and the socket: the XDG runtime folder,
// else "kestrelia-<user id>" in the temporary folder, made if missing. Either
// must be a real folder (not a link) of this user that nobody else may enter,
// since whoever controls it could stand in for the first copy or keep every
// copy out. Empty when neither is fit: the program then runs unguarded.
QString SingleInstanceFolder();

}  // namespace kestrelia
