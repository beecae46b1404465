#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "core/update/http_client.h"
#include "core/update/sha256.h"

namespace kestrelia {

// A new folder of this download's own in the user's temporary folder,
// ending in a backslash: the shared folder is open to every program of the
// user, which could swap the installer there or plant DLLs beside it for
// the elevated installer to load. Empty when none can be made, or the
// installer's path in it would not fit MAX_PATH.
std::wstring MakeInstallerFolder();

// The downloaded installer "Kestrelia-Setup.exe" in such a folder, as the
// transfer writes and finishes it (transfer thread), then launched or
// discarded by the user-interface thread once the transfer has ended.
//
// The file is created on the first write, not before: a request that fails
// or a server that answers with an error leaves nothing behind, and a file
// that cannot be created fails that write, which the transfer reports as
// "Cannot write to temp file.".
class InstallerFile final : public DownloadSink {
  public:
    // folder: from MakeInstallerFolder, owned by this object from now on;
    // empty makes every write fail.
    explicit InstallerFile(std::wstring folder);
    // Removes the file and its folder unless the installer was started.
    ~InstallerFile() override;
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Creates the file on the first call: new, other programs may read it
    // but not write or delete it. False when it cannot be created, or the
    // bytes were not all written.
    bool write(const uint8_t* data, size_t sizeBytes) override;
    // Flushes the file and holds it open for launching, read-only, still
    // shared with readers only. False, and the file removed, when it was
    // never created, a write or the flush failed, or the bytes held are
    // not the ones written.
    bool finish() override;
    // Starts the finished installer with elevation while the file is still
    // held, then lets it go. True when it started or the user refused
    // elevation; otherwise the file is removed.
    bool launchElevated();
    // Closes and removes the file and its folder.
    void discard();

    const std::wstring& path() const { return path_; }

  private:
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };

    std::wstring folder_;
    std::wstring path_;
    // The writing handle until finish(), then the reading one until the
    // launch; null before the first write and once let go.
    std::unique_ptr<void, HandleCloser> file_;
    Sha256 written_;  // of every byte written
    bool created_ = false;
    bool failed_ = false;
    bool finished_ = false;
    bool launched_ = false;
};

}  // namespace kestrelia
