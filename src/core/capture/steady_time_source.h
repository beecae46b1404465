#pragma once

#include "core/capture/stage_timings.h"
#include "core/capture/time_source.h"

namespace kestrelia {

// The real clock: std::chrono::steady_clock and a thread sleep.
class SteadyTimeSource final : public TimeSource {
  public:
    int64_t nowMs() override;
    void sleepMs(int64_t durationMs) override;
};

class SteadyMicrosecondClock final : public MicrosecondClock {
  public:
    int64_t nowUs() override;
};

}  // namespace kestrelia
