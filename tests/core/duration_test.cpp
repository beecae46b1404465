/*
 * Checks the text shown for a recording's length and the elapsed time of a clock read from a
 * wrapping 32-bit millisecond tick.
 */
#include "core/app/duration.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(FormatDuration, FormatsHoursMinutesSecondsTruncatingAndUnwrapped) {
    struct Case {
        uint32_t ms;
        std::u16string_view text;
    };
    // Hours are neither wrapped at 24 nor limited in width: 4294967295 ms is 1193 h 2 min 47.295
    // s, with the fraction dropped.
    const Case cases[] = {
        {0, u"00:00:00"},
        {999, u"00:00:00"},
        {59'999, u"00:00:59"},
        {60'000, u"00:01:00"},
        {3'599'999, u"00:59:59"},
        {3'600'000, u"01:00:00"},
        {86'400'000, u"24:00:00"},
        {360'000'000, u"100:00:00"},
        {4'294'967'295u, u"1193:02:47"},  // the largest tick difference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(FormatDuration(c.ms), c.text);
    }
}

TEST(DisplayClock, ElapsedTimeIsTakenModulo2To32) {
    struct Case {
        DisplayClock clock;
        uint32_t nowTick;
        uint32_t elapsedMs;
    };
    // Elapsed time is the tick difference modulo 2^32 less the third value, the pause: 0xFFFFFFF0
    // to 0x50 is 0x60 ticks, and taking off 0x20 leaves 0x40.
    const Case cases[] = {
        {{1000, 0, 0}, 6700, 5700},
        {{1000, 0, 2000}, 9000, 6000},
        {{0xFFFF'F000u, 0, 0}, 0x0000'1000u, 0x2000},       // the counter wrapped
        {{0xFFFF'F000u, 0, 0x1000}, 0x0000'1000u, 0x1000},  // wrapped, with a pause
        {{0xFFFF'FFF0u, 0, 0x20}, 0x0000'0050u, 0x40},      // pause spans the wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nowTick);
        EXPECT_EQ(c.clock.elapsedMsAt(c.nowTick), c.elapsedMs);
    }
}

}  // namespace
}  // namespace kestrelia
