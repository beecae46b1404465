#pragma once

#include <memory>
#include <string>

#include "capture/capture_error.h"
#include "mp4/byte_file.h"

namespace kestrelia {

// A file read and written in place through pread, pwrite, ftruncate and
// fdatasync, and locked with flock for as long as it is open, so that recovery
// in this or another process never touches a recording being written.
// Closed, and its lock released, when destroyed.
class PosixByteFile : public ByteFile {
  public:
    // Creates utf8Path only when no file of that name exists, so that a
    // recording is never written over another one. Null with the reason in
    // error on failure.
    static std::unique_ptr<PosixByteFile> createNew(const std::string& utf8Path,
                                                    CaptureError& error);
    // Opens an existing file unless another writer holds its lock; null
    // then, or when it cannot be opened.
    static std::unique_ptr<PosixByteFile> openUnlessInUse(const std::string& utf8Path);

    ~PosixByteFile() override;
    PosixByteFile(const PosixByteFile&) = delete;
    PosixByteFile& operator=(const PosixByteFile&) = delete;

    std::optional<uint64_t> sizeBytes() override;
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override;
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    CaptureError truncate(uint64_t lengthBytes) override;
    CaptureError flush() override;
    CaptureError flushWithoutWaiting() override;

  private:
    explicit PosixByteFile(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace kestrelia
