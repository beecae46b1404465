/*
 * Checks RegionInStream, which moves a region from the selector's screen coordinates into pixels
 * of the captured stream. The screen's origin is subtracted and each axis is scaled by stream size
 * over screen size, with no clipping to the stream. A screen without size leaves the region as
 * given, and coordinates near the 32-bit limits stay on their side with sizes that do not go
 * negative.
 */
#include "core/capture/stream_region.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

struct MappingCase {
    const char* name;
    CaptureRegion region;
    CaptureRegion screen;
    StreamSize stream;
    CaptureRegion expected;
};

TEST(StreamRegionTest, MapsSelectorCoordinatesIntoStreamPixels) {
    // For "screen not at the origin", 1930 − 1920 and 10 − 0 both give 10. Doubled by 2560 / 1280
    // and 1440 / 720, they give 20 and 20.
    const MappingCase cases[] = {
        {"same scale", {100, 50, 640, 480}, {0, 0, 1280, 720}, {1280, 720}, {100, 50, 640, 480}},
        {"whole screen at 1.5",
         {0, 0, 1280, 720},
         {0, 0, 1280, 720},
         {1920, 1080},
         {0, 0, 1920, 1080}},
        {"whole screen at 1.25 with odd pixels",
         {0, 0, 1229, 691},
         {0, 0, 1229, 691},
         {1536, 864},
         {0, 0, 1536, 864}},
        {"inner region at 1.5",
         {10, 20, 100, 60},
         {0, 0, 1280, 720},
         {1920, 1080},
         {15, 30, 150, 90}},
        {"screen not at the origin",
         {1930, 10, 100, 100},
         {1920, 0, 1280, 720},
         {2560, 1440},
         {20, 20, 200, 200}},
        {"region reaching off the screen keeps reaching",
         {-10, 700, 100, 40},
         {0, 0, 1280, 720},
         {2560, 1440},
         {-20, 1400, 200, 80}},
        {"stream smaller than the selector's pixels",
         {200, 100, 400, 200},
         {0, 0, 2560, 1440},
         {1280, 720},
         {100, 50, 200, 100}},
        {"screen without size", {1, 2, 30, 40}, {0, 0, 0, 0}, {1280, 720}, {1, 2, 30, 40}},
        // Edges far off the screen stay far off, on the same side, and the
        // size stays positive rather than wrapping.
        {"region at the largest coordinates",
         {2147483000, 2147483640, 1000, 16},
         {-2147483000, 0, 1280, 720},
         {1280, 720},
         {1073741823, 1073741823, 0, 0}},
        {"screen at the largest coordinates",
         {-2147483647, 0, 100, 100},
         {2147483000, 0, 1280, 720},
         {2560, 1440},
         {-1073741823, 0, 0, 200}},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(RegionInStream(c.region, c.screen, c.stream), c.expected) << c.name;
    }
}

// At the 1229-to-1536 scale, no edge position may leave a one-pixel gap or overlap between a
// region and its right-hand neighbour. The right-hand region must still end exactly at the
// stream's width.
TEST(StreamRegionTest, NeighbouringRegionsStillShareTheirEdgeAfterRounding) {
    const CaptureRegion screen{0, 0, 1229, 691};
    const StreamSize stream{1536, 864};
    for (int32_t edge = 1; edge < 1229; edge += 7) {
        const CaptureRegion left = RegionInStream({0, 0, edge, 10}, screen, stream);
        const CaptureRegion right = RegionInStream({edge, 0, 1229 - edge, 10}, screen, stream);
        ASSERT_EQ(left.left + left.width, right.left) << edge;
        ASSERT_EQ(right.left + right.width, 1536) << edge;
    }
}

}  // namespace
}  // namespace kestrelia
