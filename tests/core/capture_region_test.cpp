/*
 * Checks the path from a mouse drag to a recordable region: a drag becomes a rectangle whatever
 * its direction, the rectangle is judged usable or not, turned into a corner and size, and
 * labelled, and a requested region is then adjusted into sides an encoder accepts.
 */
#include "core/capture/capture_region.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(RegionSelection, DragInAnyDirectionGivesTheSameUnclippedRectangle) {
    struct Case {
        ScreenPoint start;
        ScreenPoint end;
        ScreenRect rect;
        bool usable;
    };
    // Rectangles are left, top, right, bottom, so all four drags between the same corners give
    // 100,50 to 400,300; a click or a zero-height drag is unusable while a single pixel is usable.
    const Case cases[] = {
        {{100, 50}, {400, 300}, {100, 50, 400, 300}, true},      // top-left to bottom-right
        {{400, 300}, {100, 50}, {100, 50, 400, 300}, true},      // bottom-right to top-left
        {{400, 50}, {100, 300}, {100, 50, 400, 300}, true},      // top-right to bottom-left
        {{100, 300}, {400, 50}, {100, 50, 400, 300}, true},      // bottom-left to top-right
        {{-200, -30}, {50, 60}, {-200, -30, 50, 60}, true},      // off the screen: not clipped
        {{2500, 10}, {1800, 900}, {1800, 10, 2500, 900}, true},  // onto a second monitor
        {{7, 7}, {7, 7}, {7, 7, 7, 7}, false},                   // a click
        {{7, 7}, {90, 7}, {7, 7, 90, 7}, false},                 // no height
        {{7, 7}, {8, 8}, {7, 7, 8, 8}, true},                    // 1 x 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.start.x << "," << c.start.y << " to " << c.end.x << "," << c.end.y);
        const ScreenRect rect = NormaliseDrag(c.start, c.end);
        EXPECT_EQ(rect, c.rect);
        EXPECT_EQ(IsUsableSelection(rect), c.usable);
    }
    // The corner is kept and the size is right minus left, 50 - (-200) = 250, and bottom minus
    // top, 60 - (-30) = 90.
    EXPECT_EQ(RegionFromSelection({-200, -30, 50, 60}), (CaptureRegion{-200, -30, 250, 90}));
    EXPECT_EQ(SelectionSizeLabel({-200, -30, 50, 60}), u"Width: 250, Height: 90");
}

TEST(EncodableRegion, SidesBecomeEvenAndAtLeast16WithTheCornerKept) {
    struct Case {
        CaptureRegion requested;
        CaptureRegion encoded;
    };
    // Each side is rounded down to even and then raised to at least 16 (1921 becomes 1920, 17
    // becomes 16, 15 becomes 14 and then 16, 0 and -4 become 16), while x and y stay as requested
    // even when negative.
    const Case cases[] = {
        {{100, 100, 15, 9}, {100, 100, 16, 16}}, {{0, 0, 1921, 1081}, {0, 0, 1920, 1080}},
        {{-5, -7, 17, 16}, {-5, -7, 16, 16}},    {{3, 4, 1, 1}, {3, 4, 16, 16}},
        {{0, 0, 0, -4}, {0, 0, 16, 16}},         {{0, 0, 2560, 1440}, {0, 0, 2560, 1440}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodableRegion(c.requested), c.encoded);
    }
}

}  // namespace
}  // namespace kestrelia
