#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/capture_region.h"
#include "core/capture/frame.h"

// Kept free of X headers: X.h's None macro breaks gtest and CaptureError.
struct _XDisplay;

namespace kestrelia::test_support {

// Colours as 0xRRGGBB, each channel 0 or 255 so that they survive a 16-bit
// screen unchanged.
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0xff0000;
inline constexpr uint32_t kGreen = 0x00ff00;
inline constexpr uint32_t kBlue = 0x0000ff;
inline constexpr uint32_t kWhite = 0xffffff;
inline constexpr uint32_t kMagenta = 0xff00ff;
inline constexpr uint32_t kYellow = 0xffff00;
inline constexpr uint32_t kCyan = 0x00ffff;

struct ColourRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rgb = 0;
};

// A two-colour core cursor: the first foregroundColumns columns in
// foreground, the rest in background, hot spot at hotSpot.
struct TestCursor {
    int32_t width = 0;
    int32_t height = 0;
    ScreenPoint hotSpot;
    int32_t foregroundColumns = 0;
    uint32_t foreground = kWhite;
    uint32_t background = kRed;

    uint32_t colourAt(int32_t x, int32_t /*y*/) const {
        return x < foregroundColumns ? foreground : background;
    }
};

// The test's own connection to the server: paints on the root window, sets
// its cursor and moves the pointer, as any other client would.
class TestScreen {
  public:
    explicit TestScreen(const std::string& displayName);
    ~TestScreen();

    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Fills rects in order and waits until the server has drawn them.
    void paint(const std::vector<ColourRect>& rects);
    // Maps an override-redirect window filled with rect's colour, the way
    // menus and tooltips appear; it stays until this connection closes.
    void showWindow(const ColourRect& rect);
    void showCursor(const TestCursor& cursor);
    // An empty cursor: the pointer is there but nothing of it shows.
    void showBlankCursor();
    void movePointer(ScreenPoint onScreen);
    // Changes the size of the screen through RandR, as a settings tool would.
    void resizeScreen(int32_t width, int32_t height);
    // Makes a monitor showing monitor of the screen RandR's primary output.
    bool makePrimaryMonitor(const CaptureRegion& monitor);

  private:
    unsigned long pixelOf(uint32_t rgb);
    void setRootCursor(const TestCursor& cursor, bool blank);

    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;    // Window
    unsigned long cursor_ = 0;  // Cursor
};

// The picture a grab of region should give: the painted scene where the
// region lies on the screen, black elsewhere, and a cursor if a test says so.
class ExpectedFrame {
  public:
    ExpectedFrame(const std::vector<ColourRect>& scene, int32_t screenWidth, int32_t screenHeight,
                  const CaptureRegion& region);

    void drawCursor(const TestCursor& cursor, ScreenPoint topLeftInFrame);
    uint32_t at(int32_t x, int32_t y) const { return pixels_[size_t(y) * width_ + x]; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

  private:
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> pixels_;
};

// Every pixel of frame against expected, with the first differences listed.
::testing::AssertionResult FrameEquals(const FrameView& frame, const ExpectedFrame& expected);

}  // namespace kestrelia::test_support
