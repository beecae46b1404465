/*
 * Implements the millisecond and microsecond clocks on std::chrono::steady_clock, counted from its
 * own epoch, and sleeps on the calling thread.
 */
#include "core/capture/steady_time_source.h"

#include <chrono>
#include <thread>

namespace kestrelia {

int64_t SteadyTimeSource::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SteadyMicrosecondClock::nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyTimeSource::sleepMs(int64_t durationMs) {
    // A zero or negative sleep only yields, which gives other threads a turn without waiting.
    if (durationMs <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

}  // namespace kestrelia
