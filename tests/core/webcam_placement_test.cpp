#include "webcam/webcam_placement.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(WebcamOverlayOrigin, PlacesEachCornerTwentyPixelsFromTheEdges) {
    struct Case {
        int32_t position;
        int32_t x;
        int32_t y;
    };
    const Case cases[] = {
        {0, 20, 20},    {1, 1692, 20},   {2, 20, 902},      {3, 1692, 902},
        {4, 1692, 902}, {-1, 1692, 902}, {1000, 1692, 902},  // unknown: bottom-right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const ScreenPoint origin = WebcamOverlayOrigin(c.position, 1920, 1080);
        EXPECT_EQ(origin.x, c.x);
        EXPECT_EQ(origin.y, c.y);
    }
}

}  // namespace
}  // namespace kestrelia
