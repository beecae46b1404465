/*
 * Checks, on a 100x80 screen, how VisiblePartOfRegion clips a capture region, where the kept part
 * sits inside the region, and when CoversWholeRegion holds.
 */
#include "linux/x11/visible_area.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(X11VisibleArea, RegionIsClippedToTheScreenAndPlacedInTheFrame) {
    constexpr int32_t kScreenWidth = 100;
    constexpr int32_t kScreenHeight = 80;
    struct Case {
        const char* name;
        CaptureRegion region;
        VisibleArea visible;
        bool coversWholeRegion;
    };
    // For example, "left and top off": region -10,-5 of 30x20 keeps screen 0,0 to 20,15. That part
    // starts 10,5 into the region, giving 0,0,10,5,20,15.
    const Case cases[] = {
        {"inside", {10, 20, 30, 40}, {10, 20, 0, 0, 30, 40}, true},
        {"whole screen", {0, 0, 100, 80}, {0, 0, 0, 0, 100, 80}, true},
        {"left and top off", {-10, -5, 30, 20}, {0, 0, 10, 5, 20, 15}, false},
        {"right and bottom off", {90, 70, 30, 20}, {90, 70, 0, 0, 10, 10}, false},
        {"larger than the screen", {-10, -10, 120, 100}, {0, 0, 10, 10, 100, 80}, false},
        {"one column left on", {-29, 0, 30, 10}, {0, 0, 29, 0, 1, 10}, false},
        {"ends at the left edge", {-30, 0, 30, 10}, {}, false},
        {"starts at the right edge", {100, 0, 30, 10}, {}, false},
        {"below", {0, 80, 30, 10}, {}, false},
        {"far off without wrapping", {2147483000, -2147483000, 640, 640}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VisibleArea visible = VisiblePartOfRegion(c.region, kScreenWidth, kScreenHeight);
        EXPECT_EQ(visible, c.visible);
        // An area counts as empty exactly when its width is zero.
        EXPECT_EQ(visible.empty(), c.visible.width == 0);
        EXPECT_EQ(CoversWholeRegion(visible, c.region), c.coversWholeRegion);
    }
}

}  // namespace
}  // namespace kestrelia
