/*
 * DurationHistogram turns added microsecond durations into a count, a median, a 99th percentile
 * and a maximum. StageTimings keeps such a summary for each Stage. A StageScope times its own
 * lifetime against the injected MicrosecondClock, and FormatStageTable prints a fixed-width row in
 * milliseconds for every stage.
 */
#include "core/capture/stage_timings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrelia {
namespace {

struct Durations {
    const char* name;
    std::vector<int64_t> us;
    int64_t medianUs;
    int64_t p99Us;
    int64_t maxUs;
};

// Gives times copies of value, followed by the values in then.
std::vector<int64_t> Repeat(int64_t value, size_t times, std::vector<int64_t> then = {}) {
    std::vector<int64_t> all(times, value);
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

std::vector<int64_t> OneTo(int64_t last) {
    std::vector<int64_t> all;
    for (int64_t v = 1; v <= last; ++v) {
        all.push_back(v);
    }
    return all;
}

// The quantiles may be off by a fiftieth of the expected value, and when 0 is expected that
// tolerance is 0, so the match is exact. A single stall among a thousand samples stays out of the
// 99th percentile and shows only in the maximum, while ten among five hundred reach it.
TEST(DurationHistogram, QuantilesWithinTwoPercentAndTheMaximumExact) {
    const Durations cases[] = {
        {"nothing recorded", {}, 0, 0, 0},
        {"a single stall among steady frames", Repeat(7'000, 999, {190'000}), 7'000, 7'000,
         190'000},
        {"one in fifty slow", Repeat(7'000, 490, Repeat(40'000, 10)), 7'000, 40'000, 40'000},
        {"evenly spread", OneTo(10'000), 5'000, 9'900, 10'000},
        {"zero and negative durations", {0, -5, 0}, 0, 0, 0},
        {"over an hour", {5'000'000'000}, 5'000'000'000, 5'000'000'000, 5'000'000'000},
    };
    for (const Durations& c : cases) {
        SCOPED_TRACE(c.name);
        DurationHistogram histogram;
        for (const int64_t us : c.us) {
            histogram.add(us);
        }
        const StageSummary s = histogram.summary();
        EXPECT_EQ(s.count, static_cast<int64_t>(c.us.size()));
        EXPECT_NEAR(s.medianUs, c.medianUs, c.medianUs / 50.0);
        EXPECT_NEAR(s.p99Us, c.p99Us, c.p99Us / 50.0);
        EXPECT_EQ(s.maxUs, c.maxUs);
        EXPECT_LE(s.medianUs, s.p99Us);
        EXPECT_LE(s.p99Us, s.maxUs);
    }
}

// Time moves only when the test advances nowUs_, so a scope measures exactly the step made while
// it lives.
class FixedClock final : public MicrosecondClock {
  public:
    int64_t nowUs() override { return nowUs_; }
    int64_t nowUs_ = 0;
};

TEST(StageTimings, ScopesTimeTheirStageAndTheTableNamesEveryStage) {
    FixedClock clock;
    StageTimings timings(clock);
    for (int i = 0; i < 3; ++i) {
        // The scope ends with each loop pass, recording 7 250 µs three times, which the table
        // prints as 7.25 ms.
        const StageScope timed(&timings, Stage::Convert);
        clock.nowUs_ += 7'250;
    }
    {
        // With no timings the scope records nothing, so encode stays at zero in the table.
        const StageScope untimed(nullptr, Stage::Encode);  // timings off
        clock.nowUs_ += 1'000;
    }
    EXPECT_EQ(timings.summary(Stage::Convert).count, 3);
    EXPECT_EQ(timings.summary(Stage::Convert).maxUs, 7'250);
    EXPECT_EQ(FormatStageTable(timings),
              "stage       count  median_ms  p99_ms  max_ms\n"
              "late            0       0.00    0.00    0.00\n"
              "grab            0       0.00    0.00    0.00\n"
              "convert         3       7.25    7.25    7.25\n"
              "queue_wait      0       0.00    0.00    0.00\n"
              "encode          0       0.00    0.00    0.00\n");
}

}  // namespace
}  // namespace kestrelia
