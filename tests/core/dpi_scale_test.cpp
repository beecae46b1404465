#include "core/app/dpi_scale.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(DpiScale, ScalesDesignedPixelsRoundingHalfAwayFromZero) {
    struct Case {
        int px96;
        int dpi;
        int expected;
    };
    const Case cases[] = {
        {48, 96, 48},   {47, 120, 59},  // 58.75
        {10, 144, 15},  {5, 144, 8},    // 7.5 rounds up
        {47, 168, 82},  {48, 168, 84},  // 175 %: 82.25
        {75, 168, 131},                 // 131.25
        {14, 192, 28},  {1, 120, 1},    // 1.25
        {1, 144, 2},                    // 1.5
        {-5, 144, -8},                  // as MulDiv: away from zero below 0 too
        {0, 192, 0},    {48, 72, 36},   // below 96 DPI shrinks
        {48, 0, 48},    {48, -1, 48},   // an unknown DPI keeps the designed size
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleForDpi(c.px96, c.dpi), c.expected) << c.px96 << " px at " << c.dpi;
    }
}

TEST(DpiScale, RatiosRoundLikeMulDiv) {
    EXPECT_EQ(ScaleByRatio(10, 72, 48), 15);
    EXPECT_EQ(ScaleByRatio(10, 84, 48), 18);  // 17.5
    EXPECT_EQ(ScaleByRatio(7, 1, -2), -4);    // a negative divisor flips the sign
    EXPECT_EQ(ScaleByRatio(9, 5, 0), 9);
    // The product may exceed 32 bits before the division.
    EXPECT_EQ(ScaleByRatio(2'000'000'000, 3, 4), 1'500'000'000);
}

TEST(DpiScale, OuterSizeScalesTheClientAndTakesTheFrameAsTheSystemDrawsIt) {
    struct Case {
        int outer96;
        int frame96;
        int frameAtDpi;
        int dpi;
        int expected;
    };
    const Case cases[] = {
        {310, 59, 59, 96, 310},   // 96 DPI: exactly the designed size
        {310, 59, 80, 144, 457},  // client 251 -> 376.5 -> 377
        {520, 16, 22, 168, 904},  // client 504 -> 882
        {310, 59, 59, 0, 310},    // unknown DPI
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleOuterForDpi(c.outer96, c.frame96, c.frameAtDpi, c.dpi), c.expected)
            << c.outer96 << " at " << c.dpi;
    }
}

}  // namespace
}  // namespace kestrelia
