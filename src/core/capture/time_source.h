#pragma once

#include <cstdint>

namespace kestrelia {

// Monotonic milliseconds and sleeping, injected so that pacing, pauses and
// timeouts can be tested without waiting.
class TimeSource {
  public:
    virtual ~TimeSource() = default;
    virtual int64_t nowMs() = 0;
    virtual void sleepMs(int64_t durationMs) = 0;
};

}  // namespace kestrelia
