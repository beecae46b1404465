/*
 * Tests GdiGrabber against the shared test window. The tests check frame size, stride, bottom-up
 * row order, matching pixels, black where a region leaves the screen, reuse of one buffer and GDI
 * object counts across grabs, and failure when the grabber is not open. ScreenWithWindow builds
 * each region's expected picture and allows for Wine, which copies nothing for off-screen regions.
 * SetUp parks the pointer at the screen's centre before each test.
 */
#include <gtest/gtest.h>

#include "capture_under_wine.h"
#include "gdi_frame_check.h"
#include "gdi_object_count.h"
#include "gdi_test_window.h"
#include "win32/capture/gdi_grabber.h"

namespace kestrelia {
namespace {

using test_support::FrameMatches;
using test_support::GdiTestWindow;
using test_support::RunningUnderWine;

// The colour expected wherever the region lies off the screen.
constexpr uint32_t kBlack = 0;

// The primary screen's size in pixels, read from GetSystemMetrics each time a ScreenSize is made.
struct ScreenSize {
    int32_t width = GetSystemMetrics(SM_CXSCREEN);
    int32_t height = GetSystemMetrics(SM_CYSCREEN);

    bool contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    // A region is on the screen when both its top-left and bottom-right pixels are; for {-16, -8,
    // 64, 48} the top-left check fails.
    bool contains(const CaptureRegion& region) const {
        return contains(region.left, region.top) &&
               contains(region.left + region.width - 1, region.top + region.height - 1);
    }
};

// What a grab of region must show with the test window where the region is
// on the screen, and black wherever it leaves the screen.
//
// Wine 8 differs for a region that leaves the screen: it copies nothing at
// all, the part on the screen included, and BitBlt still reports success.
test_support::ExpectedColour ScreenWithWindow(const CaptureRegion& region) {
    const ScreenSize screen;
    // Decided once per region: under Wine, any region reaching off the screen expects black
    // throughout.
    const bool nothingCopied = RunningUnderWine() && !screen.contains(region);
    return [region, screen, nothingCopied](int32_t x, int32_t y) {
        // Frame coordinates shift by the region's origin. For {-16, -8, 64, 48}, frame pixel (0,
        // 0) is screen (-16, -8) and black, while (16, 8) is screen (0, 0) and takes the window's
        // colour.
        const int32_t screenX = region.left + x;
        const int32_t screenY = region.top + y;
        if (nothingCopied || !screen.contains(screenX, screenY)) {
            return kBlack;
        }
        return GdiTestWindow::Shared().colourAt(screenX, screenY);
    };
}

::testing::Message Describe(const CaptureRegion& region) {
    return ::testing::Message() << "region " << region.left << "," << region.top << " "
                                << region.width << "x" << region.height;
}

class GdiGrabberTest : public ::testing::Test {
  protected:
    // Keeps the pointer out of every region under test.
    void SetUp() override {
        const ScreenSize screen;
        SetCursorPos(screen.width / 2, screen.height / 2);
        test_support::PumpMessages();
    }
};

TEST_F(GdiGrabberTest, CopiesTheRegionPixelForPixelWithRowsBottomUp) {
    ASSERT_TRUE(GdiTestWindow::Shared().show({100, 80, 320, 240}));
    // The last region ends at 420,320, the window's own bottom-right corner: 404+16 and 304+16
    // meet 100+320 and 80+240.
    const CaptureRegion regions[] = {
        {100, 80, 320, 240},  // the whole window
        {137, 101, 64, 48},   // inside, at odd offsets
        {404, 304, 16, 16},   // the smallest, in the bottom-right corner
    };
    for (const CaptureRegion& region : regions) {
        SCOPED_TRACE(Describe(region));
        // A fresh grabber for each region, so no state carries from one region to the next.
        GdiGrabber grabber;
        ASSERT_EQ(grabber.open(region), CaptureError::Ok);
        FrameView frame;
        ASSERT_EQ(grabber.grab(frame), CaptureError::Ok);
        EXPECT_EQ(frame.width, region.width);
        EXPECT_EQ(frame.height, region.height);
        // Rows are packed with no padding: 4 bytes per pixel times the width.
        EXPECT_EQ(frame.strideBytes, region.width * 4);
        EXPECT_EQ(frame.rowOrder, RowOrder::BottomUp);
        EXPECT_TRUE(FrameMatches(frame, ScreenWithWindow(region)));
    }
}

TEST_F(GdiGrabberTest, PartsOfTheRegionOffTheScreenComeOutBlack) {
    const ScreenSize screen;
    const CaptureRegion topLeftWindow{0, 0, 160, 120};
    // Placed so its bottom-right corner meets the screen's, for the cases that cross the right and
    // bottom edges.
    const CaptureRegion bottomRightWindow{screen.width - 160, screen.height - 120, 160, 120};
    struct Case {
        const char* where;
        CaptureRegion window;
        CaptureRegion region;
    };
    const Case cases[] = {
        {"over the top-left corner", topLeftWindow, {-16, -8, 64, 48}},
        {"over the left edge", topLeftWindow, {-2, 20, 64, 48}},
        {"over the bottom-right corner",
         bottomRightWindow,
         {screen.width - 32, screen.height - 16, 64, 48}},
        {"flush with the bottom-right corner",
         bottomRightWindow,
         {screen.width - 64, screen.height - 48, 64, 48}},
        {"wholly above the screen", topLeftWindow, {40, -100, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(GdiTestWindow::Shared().show(c.window));
        GdiGrabber grabber;
        ASSERT_EQ(grabber.open(c.region), CaptureError::Ok);
        FrameView frame;
        ASSERT_EQ(grabber.grab(frame), CaptureError::Ok);
        EXPECT_TRUE(FrameMatches(frame, ScreenWithWindow(c.region)));
    }
}

TEST_F(GdiGrabberTest, EachGrabShowsTheScreenAsItIsNowInTheSameBuffer) {
    const CaptureRegion windowArea{180, 130, 160, 120};
    const CaptureRegion region{200, 150, 96, 64};
    ASSERT_TRUE(GdiTestWindow::Shared().show(windowArea, 1));
    GdiGrabber grabber;
    ASSERT_EQ(grabber.open(region), CaptureError::Ok);
    FrameView first;
    ASSERT_EQ(grabber.grab(first), CaptureError::Ok);
    ASSERT_TRUE(FrameMatches(first, ScreenWithWindow(region)));

    // The window is shown again with another second argument, so the second grab matches only if
    // it reads the screen again.
    ASSERT_TRUE(GdiTestWindow::Shared().show(windowArea, 2));
    FrameView second;
    ASSERT_EQ(grabber.grab(second), CaptureError::Ok);
    // Both frames point at the same pixels because the grabber reuses its buffer, so an earlier
    // FrameView shows whatever the latest grab wrote.
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_TRUE(FrameMatches(second, ScreenWithWindow(region)));
}

// Every grab makes its own DCs and bitmap and takes the cursor's mask and
// colour bitmaps from GetIconInfo; none may outlive it, or a long recording
// runs the process out of GDI objects.
TEST_F(GdiGrabberTest, GrabsLeaveNoGdiObjectsBehind) {
    GdiTestWindow& window = GdiTestWindow::Shared();
    ASSERT_TRUE(window.show({100, 80, 160, 120}));
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ICONINFO arrowInfo{};
    ASSERT_TRUE(GetIconInfo(arrow, &arrowInfo));
    const bool arrowHasColour = arrowInfo.hbmColor != nullptr;
    // Both bitmaps are deleted before the assertion, so a failing check adds nothing to the object
    // count.
    DeleteObject(arrowInfo.hbmMask);
    DeleteObject(arrowInfo.hbmColor);
    ASSERT_TRUE(arrowHasColour) << "the arrow should bring both bitmaps to delete";
    const CaptureRegion region{100, 80, 64, 48};
    SetCursorPos(region.left + 10, region.top + 10);
    window.setCursor(arrow);

    GdiGrabber grabber;
    ASSERT_EQ(grabber.open(region), CaptureError::Ok);
    FrameView frame;
    ASSERT_EQ(grabber.grab(frame), CaptureError::Ok);
    // The first grab must differ from the window alone, which proves the cursor was drawn and its
    // bitmaps were taken.
    ASSERT_FALSE(FrameMatches(frame, ScreenWithWindow(region))) << "no pointer was drawn";
    // The baseline is taken after one grab, so objects the grabber keeps across grabs are already
    // counted; 100 more grabs must leave the count unchanged.
    const int64_t before = test_support::LiveGdiObjects();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(grabber.grab(frame), CaptureError::Ok);
    }
    EXPECT_EQ(test_support::LiveGdiObjects(), before);
}

TEST_F(GdiGrabberTest, GrabFailsWhenNotOpen) {
    GdiGrabber grabber;
    FrameView frame;
    // Grabbing fails both before open and after close.
    EXPECT_EQ(grabber.grab(frame), CaptureError::GrabFailed);
    ASSERT_EQ(grabber.open({0, 0, 16, 16}), CaptureError::Ok);
    grabber.close();
    EXPECT_EQ(grabber.grab(frame), CaptureError::GrabFailed);
    // Closes an already closed grabber as well.
    grabber.close();
}

}  // namespace
}  // namespace kestrelia
