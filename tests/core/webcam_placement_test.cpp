/*
 * These tests check where the webcam overlay sits on screen: which corner a position code picks,
 * and how window, margin and preview grow with the DPI.
 */
#include "core/webcam/webcam_placement.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(WebcamOverlayOrigin, PlacesEachCornerTwentyPixelsFromTheEdges) {
    struct Case {
        int32_t position;
        int32_t x;
        int32_t y;
    };
    // On a 1920 by 1080 screen, the right edge gives x = 1920 − 20 − 208 = 1692 and the bottom
    // edge gives y = 1080 − 20 − 158 = 902, using the 208 by 158 window at 96 DPI.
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

TEST(WebcamOverlayAt, ScalesWindowMarginAndPreviewWithTheDpi) {
    struct Case {
        int dpi;
        int32_t position;
        CaptureRegion window;
        CaptureRegion preview;
    };
    // At 144 DPI everything scales by 1.5 (208 to 312, margin 20 to 30); at 120 DPI by 1.25, where
    // 150 × 1.25 = 187.5 becomes 188 and 158 × 1.25 = 197.5 becomes 198.
    const Case cases[] = {
        {96, 3, {1692, 902, 208, 158}, {4, 4, 200, 150}},
        {0, 0, {20, 20, 208, 158}, {4, 4, 200, 150}},  // unknown DPI: as designed
        {144, 0, {30, 30, 312, 237}, {6, 6, 300, 225}},
        {144, 3, {2880 - 342, 1620 - 267, 312, 237}, {6, 6, 300, 225}},
        {120, 1, {2880 - 285, 25, 260, 198}, {5, 5, 250, 188}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // A larger screen is used at 120 and 144 DPI so that the scaled corners still fit.
        const int32_t width = c.dpi == 96 || c.dpi == 0 ? 1920 : 2880;
        const int32_t height = c.dpi == 96 || c.dpi == 0 ? 1080 : 1620;
        const WebcamOverlayGeometry at = WebcamOverlayAt(c.position, width, height, c.dpi);
        EXPECT_EQ(at.window, c.window);
        EXPECT_EQ(at.preview, c.preview);
    }
}

}  // namespace
}  // namespace kestrelia
