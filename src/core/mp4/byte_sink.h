#pragma once

#include <cstdint>
#include <span>

#include "core/capture/capture_error.h"

namespace kestrelia {

// Random-access writing of a file's bytes. Failures come back as the
// recording reports them: DiskFull when space ran out, else WriteFailed.
class ByteSink {
  public:
    virtual ~ByteSink() = default;

    // All of bytes from offset on, or a failure (part may have been written).
    virtual CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;

    // Cuts the file to lengthBytes.
    virtual CaptureError truncate(uint64_t lengthBytes) = 0;

    // Returns once everything written so far would survive a power cut.
    virtual CaptureError flush() = 0;

    // Hands everything written so far to the disk without waiting for it
    // to arrive there, for a writer that must not stall on the disk; by
    // default the same as flush.
    virtual CaptureError flushWithoutWaiting() { return flush(); }
};

}  // namespace kestrelia
