/*
 * Table-driven tests of PointerHotSpotForCursorFlags and CursorDrawOrigin. Each case gives cursor
 * flags, a pointer position and a capture region, with the hot spot expected in frame coordinates
 * or none. The cases probe the region's half-open edges, each flag alone and together, a region
 * reaching into negative coordinates, and int32 extremes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "win32/capture/cursor_flags.h"

namespace kestrelia {
namespace {

constexpr uint32_t kHidden = 0;
constexpr uint32_t kShowing = 1;     // CURSOR_SHOWING
constexpr uint32_t kSuppressed = 2;  // CURSOR_SUPPRESSED: touch or pen input hides it

struct PlacementCase {
    const char* what;
    uint32_t flags;
    ScreenPoint pointer;
    CaptureRegion region;
    std::optional<ScreenPoint> hotSpotInFrame;
};

// Read as left 100, top 50, width 64, height 48: the cases treat columns 100 to 163 and rows 50 to
// 97 as inside, so 164 and 98 fall just outside.
const CaptureRegion kRegion{100, 50, 64, 48};
// Spans columns -32 to 31 and rows -16 to 31, so the screen origin lands at frame point 32, 16.
const CaptureRegion kOverTopLeftCorner{-32, -16, 64, 48};

// The last case puts the pointer at INT_MIN against a region near INT_MAX, where the pointer's
// offset from the region lies far outside int32; the expected answer is no hot spot.
const PlacementCase kPlacementCases[] = {
    {"inside", kShowing, {110, 60}, kRegion, ScreenPoint{10, 10}},
    {"top-left pixel", kShowing, {100, 50}, kRegion, ScreenPoint{0, 0}},
    {"bottom-right pixel", kShowing, {163, 97}, kRegion, ScreenPoint{63, 47}},
    {"on the right edge", kShowing, {164, 60}, kRegion, std::nullopt},
    {"on the bottom edge", kShowing, {110, 98}, kRegion, std::nullopt},
    {"just left", kShowing, {99, 60}, kRegion, std::nullopt},
    {"just above", kShowing, {110, 49}, kRegion, std::nullopt},
    {"hidden", kHidden, {110, 60}, kRegion, std::nullopt},
    {"suppressed", kSuppressed, {110, 60}, kRegion, std::nullopt},
    {"showing and suppressed", kShowing | kSuppressed, {110, 60}, kRegion, std::nullopt},
    {"region off the screen, pointer at the origin",
     kShowing,
     {0, 0},
     kOverTopLeftCorner,
     ScreenPoint{32, 16}},
    {"region off the screen, pointer on its right edge",
     kShowing,
     {32, 0},
     kOverTopLeftCorner,
     std::nullopt},
    {"far left of a region at the top of the range",
     kShowing,
     {INT_MIN, 0},
     CaptureRegion{INT_MAX - 64, 0, 64, 48},
     std::nullopt},
};

TEST(PointerPlacement, HotSpotFallsInTheFrameOnlyWhenShowingAndInside) {
    for (const PlacementCase& c : kPlacementCases) {
        SCOPED_TRACE(c.what);
        const std::optional<ScreenPoint> actual =
            PointerHotSpotForCursorFlags(c.flags, c.pointer, c.region);
        // An ASSERT inside the loop ends the whole test at the first case whose presence differs,
        // before an empty optional is read.
        ASSERT_EQ(actual.has_value(), c.hotSpotInFrame.has_value());
        if (actual) {
            EXPECT_EQ(actual->x, c.hotSpotInFrame->x);
            EXPECT_EQ(actual->y, c.hotSpotInFrame->y);
        }
    }
}

TEST(CursorDrawOrigin, IsTheHotSpotsPlaceLessItsOffsetInThePicture) {
    // 3 - 5 = -2 and 40 - 2 = 38: the origin may be negative, with the picture starting left of
    // the frame.
    const ScreenPoint origin = CursorDrawOrigin({3, 40}, {5, 2});
    EXPECT_EQ(origin.x, -2);
    EXPECT_EQ(origin.y, 38);
}

}  // namespace
}  // namespace kestrelia
