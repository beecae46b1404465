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

    // Fills bytes from offset on; false when the source ends first or fails.
    virtual bool readAt(uint64_t offset, std::span<uint8_t> bytes) = 0;
};

}  // namespace kestrelia
