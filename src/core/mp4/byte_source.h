#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kestrelia {

// Random-access reading of a file's bytes, so that the MP4 code never opens
// files itself: platforms read from disk, tests and fuzzers from memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // Nothing when the length cannot be learnt.
    virtual std::optional<uint64_t> sizeBytes() = 0;

    // The bytes the file takes on disk, which the holes of a sparse file do
    // not: what its boxes can claim to hold is bounded by them. Nothing when
    // they cannot be learnt.
    virtual std::optional<uint64_t> allocatedBytes() = 0;

    // Fills bytes from offset on; false when the source ends first or fails.
    virtual bool readAt(uint64_t offset, std::span<uint8_t> bytes) = 0;
};

}  // namespace kestrelia
