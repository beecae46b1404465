/*
 * Checks how many bands a frame's conversion is split into: 1080p gets one, larger frames more, up
 * to four here, held to two by two processors and to one with a zero count.
 */
#include "core/convert/conversion_bands.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(ConversionBands, BandsGrowWithTheFrameUpToTheProcessors) {
    struct Case {
        int32_t width;
        int32_t height;
        uint32_t processors;
        int32_t bands;
    };
    const Case cases[] = {
        {1920, 1080, 8, 1}, {2560, 1440, 8, 2},  {3840, 2160, 2, 2},
        {3840, 2160, 8, 4}, {7680, 4320, 64, 4}, {3840, 2160, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConversionBandsFor(c.width, c.height, c.processors), c.bands)
            << c.width << "x" << c.height << " on " << c.processors;
    }
}

}  // namespace
}  // namespace kestrelia
