#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kestrelia {

// One copy of the program per user session. The first copy holds a lock
// file and listens on a local socket, both in a folder of this user; a later
// copy fails to take the lock and asks the first to show its window. A lock
// left by a copy that crashed is taken over.
class SingleInstance final {
  public:
    // folder: where the lock and the socket live (the user's runtime folder).
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True for the first copy, which from now on hears requests to show itself.
    bool claim();
    // For a later copy: asks the first to show its window; false when it
    // could not be reached.
    bool askRunningCopyToShow(int timeoutMs) const;
    // Runs in the first copy whenever a later copy asks.
    void onShowRequested(std::function<void()> handler) { showRequested_ = std::move(handler); }

  private:
    void acceptRequests();

    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> showRequested_;
};

// This user's folder for the lock and the socket: the XDG runtime folder,
// else the temporary folder with the user id in the name.
QString SingleInstanceFolder();

}  // namespace kestrelia
