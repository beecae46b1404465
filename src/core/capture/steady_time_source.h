#pragma once

#include "capture/time_source.h"

namespace kestrelia {

// The real clock: std::chrono::steady_clock and a thread sleep.
class SteadyTimeSource final : public TimeSource {
  public:
    int64_t nowMs() override;
    void sleepMs(int64_t durationMs) override;
};

}  // namespace kestrelia
