#include <gtest/gtest.h>

#include <optional>

#include "gdi_frame_check.h"
#include "gdi_test_cursor.h"
#include "gdi_test_window.h"
#include "win32/capture/gdi_grabber.h"

namespace kestrelia {
namespace {

using test_support::FrameMatches;
using test_support::GdiTestCursor;
using test_support::GdiTestWindow;

// The region lies inside the window with room around it, so that the
// pointer is over the window, and shows the test cursor, just outside too.
const CaptureRegion kWindowArea{260, 160, 160, 140};
const CaptureRegion kRegion{300, 200, 64, 48};

// The window's picture with the test cursor's top-left corner at
// cursorOrigin, both counted from the region's top-left corner.
test_support::ExpectedColour WindowWithCursor(std::optional<ScreenPoint> cursorOrigin) {
    return [cursorOrigin](int32_t x, int32_t y) {
        if (cursorOrigin) {
            const int64_t cursorPixel =
                GdiTestCursor::PixelAt(x - cursorOrigin->x, y - cursorOrigin->y);
            const bool insideCursor = x >= cursorOrigin->x && y >= cursorOrigin->y &&
                                      x < cursorOrigin->x + GdiTestCursor::kSize &&
                                      y < cursorOrigin->y + GdiTestCursor::kSize;
            if (insideCursor && cursorPixel >= 0) {
                return static_cast<uint32_t>(cursorPixel);
            }
        }
        return GdiTestWindow::Shared().colourAt(kRegion.left + x, kRegion.top + y);
    };
}

class GdiGrabberPointer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(cursor_.handle(), nullptr);
        ASSERT_TRUE(GdiTestWindow::Shared().show(kWindowArea));
        GdiTestWindow::Shared().setCursor(cursor_.handle());
        ASSERT_EQ(grabber_.open(kRegion), CaptureError::Ok);
    }

    // The test cursor is destroyed with the fixture: neither the window nor
    // the screen may go on showing it after that.
    void TearDown() override { GdiTestWindow::Shared().setCursor(nullptr); }

    void movePointer(ScreenPoint inRegion) {
        SetCursorPos(kRegion.left + inRegion.x, kRegion.top + inRegion.y);
        // The window sets its cursor again as the move reaches it.
        GdiTestWindow::Shared().setCursor(cursor_.handle());
    }

    GdiTestCursor cursor_;
    GdiGrabber grabber_;
};

TEST_F(GdiGrabberPointer, DrawnAtThePointerLessTheHotSpotOnlyWhileTheHotSpotIsInTheRegion) {
    struct Case {
        ScreenPoint pointerInRegion;
        std::optional<ScreenPoint> cursorOrigin;
    };
    const Case cases[] = {
        {{20, 12}, ScreenPoint{15, 9}},
        {{0, 0}, ScreenPoint{-5, -3}},    // clipped at the left and top
        {{3, 1}, ScreenPoint{-2, -2}},    // ditto, with the hot spot well inside
        {{63, 47}, ScreenPoint{58, 44}},  // clipped at the right and bottom
        {{64, 12}, std::nullopt},         // on the right edge: just outside
        {{20, 48}, std::nullopt},         // on the bottom edge: just outside
        {{-1, 12}, std::nullopt},         // its picture would reach in, yet is left out
        {{20, -1}, std::nullopt},
        {{20, 12}, ScreenPoint{15, 9}},  // and back: nothing of the last frame's stays
    };
    // One grabber through all positions, as in a recording.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pointer at " << c.pointerInRegion.x << "," << c.pointerInRegion.y);
        movePointer(c.pointerInRegion);
        FrameView frame;
        ASSERT_EQ(grabber_.grab(frame), CaptureError::Ok);
        EXPECT_TRUE(FrameMatches(frame, WindowWithCursor(c.cursorOrigin)));
    }
}

TEST_F(GdiGrabberPointer, HiddenPointerIsNotDrawn) {
    movePointer({20, 12});
    ShowCursor(FALSE);
    FrameView frame;
    const CaptureError grabbed = grabber_.grab(frame);
    ShowCursor(TRUE);
    ASSERT_EQ(grabbed, CaptureError::Ok);
    EXPECT_TRUE(FrameMatches(frame, WindowWithCursor(std::nullopt)));

    ASSERT_EQ(grabber_.grab(frame), CaptureError::Ok);
    EXPECT_TRUE(FrameMatches(frame, WindowWithCursor(ScreenPoint{15, 9})));
}

}  // namespace
}  // namespace kestrelia
