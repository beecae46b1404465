#pragma once

#include <memory>
#include <string>

#include "mp4/byte_sink.h"
#include "mp4/byte_source.h"

namespace kestrelia {

// A file opened for reading and writing in place, through pread, pwrite,
// ftruncate and fsync. Closed when destroyed.
class PosixByteFile : public ByteSource, public ByteSink {
  public:
    // Null when the file cannot be opened.
    static std::unique_ptr<PosixByteFile> open(const std::string& utf8Path);
    ~PosixByteFile() override;
    PosixByteFile(const PosixByteFile&) = delete;
    PosixByteFile& operator=(const PosixByteFile&) = delete;

    std::optional<uint64_t> sizeBytes() override;
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override;
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    CaptureError truncate(uint64_t lengthBytes) override;
    CaptureError flush() override;

  private:
    explicit PosixByteFile(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace kestrelia
