#include <gtest/gtest.h>

#include <optional>

#include "linux/x11/x11_grabber.h"
#include "x11_test_screen.h"
#include "xvfb_server.h"

namespace kestrelia {
namespace {

using test_support::ColourRect;
using test_support::ExpectedFrame;
using test_support::FrameEquals;
using test_support::SharedXvfb;
using test_support::TestCursor;
using test_support::TestScreen;
using test_support::XvfbServer;

constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 240;
const std::vector<ColourRect> kScene = {
    {0, 0, kScreenWidth, kScreenHeight, test_support::kBlue},
    {0, 0, 40, 30, test_support::kGreen},
};

// White on the left, red on the right; no row or column like another.
const TestCursor kTwoColourCursor{8, 6, {2, 3}, 4, test_support::kWhite, test_support::kRed};
const TestCursor kYellowSquare{5, 5, {0, 0}, 5, test_support::kYellow, test_support::kYellow};

class X11GrabberPointer : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = SharedXvfb("320x240x24");
        ASSERT_NE(server_, nullptr) << "Xvfb did not start";
        screen_ = std::make_unique<TestScreen>(server_->displayName());
        ASSERT_TRUE(screen_->connected());
        screen_->paint(kScene);
        screen_->showCursor(kTwoColourCursor);
    }

    // Grabs one frame of region, which the grabber must have open, and
    // compares it with the scene with cursor drawn at cursorTopLeft.
    void expectFrame(X11Grabber& grabber, const CaptureRegion& region, const TestCursor& cursor,
                     std::optional<ScreenPoint> cursorTopLeft) {
        FrameView view;
        ASSERT_EQ(grabber.grab(view), CaptureError::Ok);
        ExpectedFrame expected(kScene, kScreenWidth, kScreenHeight, region);
        if (cursorTopLeft) {
            expected.drawCursor(cursor, *cursorTopLeft);
        }
        EXPECT_TRUE(FrameEquals(view, expected));
    }

    const XvfbServer* server_ = nullptr;
    std::unique_ptr<TestScreen> screen_;
};

TEST_F(X11GrabberPointer, DrawnAtPointerLessHotSpotWhileTheHotSpotIsInTheRegion) {
    const CaptureRegion region{100, 80, 64, 48};
    struct Case {
        ScreenPoint pointerInRegion;
        std::optional<ScreenPoint> cursorTopLeft;
    };
    const Case cases[] = {
        {{10, 10}, ScreenPoint{8, 7}},
        {{0, 0}, ScreenPoint{-2, -3}},    // clipped at the left and
                                          // top
        {{63, 47}, ScreenPoint{61, 44}},  // clipped at the right and bottom
        {{64, 10}, std::nullopt},         // just right: its left columns would still fit
        {{-1, 10}, std::nullopt},
        {{10, 48}, std::nullopt},
        {{10, -1}, std::nullopt},
        {{30, 20}, ScreenPoint{28, 17}},
    };
    X11Grabber grabber(server_->displayName());
    ASSERT_EQ(grabber.open(region), CaptureError::Ok);
    // One grabber through all positions: each frame must also lose the
    // cursor of the frame before.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pointer " << c.pointerInRegion.x << "," << c.pointerInRegion.y);
        screen_->movePointer({region.left + c.pointerInRegion.x, region.top + c.pointerInRegion.y});
        expectFrame(grabber, region, kTwoColourCursor, c.cursorTopLeft);
    }
}

TEST_F(X11GrabberPointer, NewCursorShowsInTheNextFrame) {
    const CaptureRegion region{100, 80, 64, 48};
    X11Grabber grabber(server_->displayName());
    ASSERT_EQ(grabber.open(region), CaptureError::Ok);
    screen_->movePointer({120, 100});
    expectFrame(grabber, region, kTwoColourCursor, ScreenPoint{18, 17});
    screen_->showCursor(kYellowSquare);
    expectFrame(grabber, region, kYellowSquare, ScreenPoint{20, 20});
    expectFrame(grabber, region, kYellowSquare, ScreenPoint{20, 20});
    screen_->showCursor(kTwoColourCursor);
    expectFrame(grabber, region, kTwoColourCursor, ScreenPoint{18, 17});
    screen_->showBlankCursor();
    expectFrame(grabber, region, kTwoColourCursor, std::nullopt);
}

// Off the screen no fetched pixels cover the last frame's cursor.
TEST_F(X11GrabberPointer, CursorOverTheOffScreenPartGoesWhenThePointerMoves) {
    const CaptureRegion region{-16, -16, 64, 48};
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "GetImage");
        X11Grabber grabber(server_->displayName(), {sharedMemory});
        ASSERT_EQ(grabber.open(region), CaptureError::Ok);
        screen_->movePointer({0, 0});
        expectFrame(grabber, region, kTwoColourCursor, ScreenPoint{14, 13});
        screen_->movePointer({30, 20});
        expectFrame(grabber, region, kTwoColourCursor, ScreenPoint{44, 33});
    }
}

}  // namespace
}  // namespace kestrelia
