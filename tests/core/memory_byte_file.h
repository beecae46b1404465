#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/mp4/byte_file.h"

namespace kestrelia::test_support {

// A file in memory that may have holes of zeros, so that offsets beyond
// 4 GiB cost nothing. It keeps a log of what was done to it and can be told
// to fail, for checking where and how the MP4 code writes.
class MemoryByteFile : public ByteFile {
  public:
    explicit MemoryByteFile(std::vector<uint8_t> bytes);
    // sizeBytes of zeros; place puts data into them.
    explicit MemoryByteFile(uint64_t sizeBytes) : size_(sizeBytes) {}
    void place(uint64_t offset, std::span<const uint8_t> bytes);

    std::optional<uint64_t> sizeBytes() override { return size_; }
    // What was placed or written, as a file system allocates it; holes are free.
    std::optional<uint64_t> allocatedBytes() override;
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override;
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    CaptureError truncate(uint64_t lengthBytes) override;
    CaptureError flush() override;

    // The whole contents; only for files of a sane size.
    std::vector<uint8_t> contents();

    struct Write {
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    std::vector<Write> writes;
    std::vector<uint64_t> truncations;
    int flushes = 0;

    // The next call of that kind fails so, without effect.
    std::optional<CaptureError> failNextWrite;
    std::optional<CaptureError> failNextFlush;

  private:
    struct Extent {
        uint64_t offset = 0;
        std::vector<uint8_t> bytes;
    };
    uint64_t size_ = 0;
    std::vector<Extent> extents_;  // later ones win where they overlap
};

}  // namespace kestrelia::test_support
