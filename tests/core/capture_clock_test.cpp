#include "core/audio/capture_clock.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

constexpr int64_t kBlockFrames = 960;  // 20 ms at 48 kHz
constexpr int64_t kBlockUs = 20'000;

TEST(CaptureClock, SchedulingDelaysNeverMakeSoundLate) {
    CaptureClock clock;
    const int64_t t0 = 5'000'000;
    // Arrivals 3 ms after capture, with now and then a wake-up 45 ms late.
    for (int64_t block = 0; block < 500; ++block) {
        const int64_t capturedEndUs = t0 + (block + 1) * kBlockUs;
        const int64_t delayUs = block % 37 == 5 ? 45'000 : 3'000;
        const int64_t firstUs = clock.blockCapturedAtUs(capturedEndUs + delayUs, kBlockFrames);
        // Never later than the steady delay, whatever the late wake-ups.
        EXPECT_GE(firstUs, t0 + block * kBlockUs) << block;
        EXPECT_LE(firstUs, t0 + block * kBlockUs + 3'000 + 500) << block;
    }
}

TEST(CaptureClock, FollowsADeviceClockThatRunsSlowOrFast) {
    // 300 ppm either way over ten minutes: 180 ms, far beyond the 20 ms the
    // timeline tolerates; the stamps must stay close to the true times.
    for (const int64_t errorPpm : {-300, 300}) {
        SCOPED_TRACE(errorPpm);
        CaptureClock clock;
        const int64_t t0 = 1'000'000;
        int64_t worstUs = 0;
        for (int64_t block = 0; block < 30'000; ++block) {
            const int64_t nominalUs = (block + 1) * kBlockUs;
            const int64_t capturedEndUs = t0 + nominalUs + nominalUs * errorPpm / 1'000'000;
            const int64_t delayUs = block % 11 == 5 ? 30'000 : 2'000;
            const int64_t firstUs = clock.blockCapturedAtUs(capturedEndUs + delayUs, kBlockFrames);
            const int64_t trueFirstUs = capturedEndUs - kBlockUs - kBlockUs * errorPpm / 1'000'000;
            worstUs = std::max(worstUs, std::abs(firstUs - trueFirstUs));
        }
        EXPECT_LT(worstUs, 5'000);
    }
}

}  // namespace
}  // namespace kestrelia
