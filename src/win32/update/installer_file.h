#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "update/http_client.h"

namespace kestrelia {

// The user's temporary folder followed by the installer's fixed name;
// empty when the folder's path leaves no room for the name in MAX_PATH.
std::wstring InstallerPath();

// The downloaded installer, as the transfer writes and finishes it
// (transfer thread), then discarded by whoever ran the transfer.
//
// The file is created on the first write, not before: a request that fails
// or a server that answers with an error leaves any earlier file alone, and
// a file that cannot be created fails that write, which the transfer
// reports as "Cannot write to temp file.".
class InstallerFile final : public DownloadSink {
  public:
    explicit InstallerFile(std::wstring path);
    // Discards a file that was neither finished nor discarded: a partial
    // installer never stays behind.
    ~InstallerFile() override;
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Creates the file (overwriting, no sharing) on the first call. False
    // when it cannot be created, or the bytes were not all written.
    bool write(const uint8_t* data, size_t sizeBytes) override;
    // Flushes and closes the file for launching. False when it was never
    // created, a write failed, or the flush or close failed; the file is
    // then deleted.
    bool finish() override;
    // Closes and deletes a file that this object created.
    void discard();

    const std::wstring& path() const { return path_; }

  private:
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };

    std::wstring path_;
    std::unique_ptr<void, HandleCloser> file_;  // null until created, and once closed
    bool created_ = false;
    bool failed_ = false;
    bool settled_ = false;  // finished or discarded
};

}  // namespace kestrelia
