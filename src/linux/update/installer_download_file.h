#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/update/http_client.h"

namespace kestrelia {

// The folder that holds temporary files: $TMPDIR when it names an absolute
// path, else /tmp.
std::string TemporaryDirectory();

// The file an installer is downloaded into: a new file, mode 0700 since it
// will be run, in a new folder only this user can enter, so that nobody
// sharing the temporary folder can plant, swap or read it. Owned by one
// thread at a time: the transfer thread writes and finishes it, then
// whoever ran the download keeps or discards it.
class InstallerDownloadFile final : public DownloadSink {
  public:
    // Makes the folder under parentDirectory and the file in it, named after
    // the URL's last segment. Null when either cannot be made.
    static std::unique_ptr<InstallerDownloadFile> Create(std::u16string_view url,
                                                         const std::string& parentDirectory);
    // Removes the file and its folder unless keep() was called.
    ~InstallerDownloadFile() override;
    InstallerDownloadFile(const InstallerDownloadFile&) = delete;
    InstallerDownloadFile& operator=(const InstallerDownloadFile&) = delete;

    // False once a write has failed (a full disk, say) or the file is shut.
    bool write(const uint8_t* data, size_t sizeBytes) override;
    // Flushes to disk and closes; false when the bytes may not all be there.
    bool finish() override;
    // Leaves the file and its folder in place for the installer to run.
    void keep() { kept_ = true; }
    // Removes the file and its folder now.
    void discard();

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

  private:
    InstallerDownloadFile(std::string folder, std::string path, int fd)
        : folder_(std::move(folder)), path_(std::move(path)), fd_(fd) {}
    void close();

    std::string folder_;
    std::string path_;
    int fd_ = -1;  // -1 once finished, discarded or after a failed write
    bool kept_ = false;
    bool removed_ = false;
};

}  // namespace kestrelia
