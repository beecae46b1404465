/*
 * Supplies what the imagery tests share: a GDI+ session for the whole test run, a pixel reader and
 * a colour distance. The session is registered as a Google Test global environment while statics
 * are initialised, so GDI+ is started before the first test and shut down after the last one.
 * ReadPixels asks GDI for a 32-bit top-down copy of a bitmap and returns it as a PixelGrid. Any
 * refusal by GDI gives nullopt instead.
 */
#include "imagery_test_support.h"

#include <cstdlib>

#include <gdiplus.h>
#include <gtest/gtest.h>

namespace kestrelia {
namespace {

// The renderer expects its caller to have started GDI+, as the program does
// once at start-up.
class GdiplusSession : public ::testing::Environment {
  public:
    void SetUp() override {
        const Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    // The token from GdiplusStartup is the only handle to the session, so it must be kept until
    // this call.
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

  private:
    ULONG_PTR token_ = 0;
};

// Google Test takes ownership of the environment and deletes it. The variable exists only to make
// the registration run during static initialisation, before RUN_ALL_TESTS.
[[maybe_unused]] ::testing::Environment* const kGdiplusSession =
    ::testing::AddGlobalTestEnvironment(new GdiplusSession);

}  // namespace

std::optional<PixelGrid> ReadPixels(HBITMAP bitmap) {
    BITMAP info = {};
    // GetObjectW reports how many bytes it wrote. Any other size means the handle is not a bitmap,
    // and that includes null.
    if (GetObjectW(bitmap, sizeof(info), &info) != sizeof(info)) {
        return std::nullopt;
    }
    PixelGrid grid{info.bmWidth, info.bmHeight, {}};
    grid.argb.resize(static_cast<size_t>(grid.width) * grid.height);
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = grid.width;
    format.bmiHeader.biHeight = -grid.height;  // top row first
    format.bmiHeader.biPlanes = 1;
    // With 32 bits and BI_RGB, each pixel arrives as little-endian blue, green, red, alpha, which
    // reads as one 0xAARRGGBB uint32_t.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // GetDIBits needs a device context for the conversion, and the screen DC serves any bitmap.
    HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, bitmap, 0, grid.height, grid.argb.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A row count short of the height, including 0 on failure, means the grid is incomplete.
    if (rows != grid.height) {
        return std::nullopt;
    }
    return grid;
}

// The result ranges from 0 to 765. For example, 0xFF102030 against 0xFF0F2232 gives 1 + 2 + 2 = 5,
// and alpha is ignored.
int ColourDistance(uint32_t a, uint32_t b) {
    return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
}

}  // namespace kestrelia
