/*
 * Checks BlendOver and CursorImageOrigin against hand-worked pixels on a padded BGRX canvas.
 * BlendOver takes a canvas view, an image given as pointer, width and height of 32-bit ARGB
 * values, and an origin on the canvas. It returns the canvas rectangle it wrote as left, top,
 * right and bottom, with right and bottom exclusive, and a default ScreenRect when nothing lands.
 * CursorImageOrigin turns a pointer position and a hot spot into that origin, or into no value.
 */
#include "linux/x11/cursor_blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrelia {
namespace {

// A small BGRX canvas filled with one colour, unused byte 0x77 so that
// writes to it show.
struct Canvas {
    static constexpr int32_t kWidth = 8;
    static constexpr int32_t kHeight = 6;
    // The constructor fills these four bytes at the end of each row with 0xee and the pixel loop
    // never touches them, so a write that treated the rows as packed would show there.
    static constexpr int32_t kStride = kWidth * 4 + 4;  // padded rows
    std::vector<uint8_t> bytes;

    explicit Canvas(uint8_t blue, uint8_t green, uint8_t red) : bytes(kStride * kHeight, 0xee) {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* pixel = bytes.data() + y * kStride + x * 4;
                pixel[0] = blue;
                pixel[1] = green;
                pixel[2] = red;
                pixel[3] = 0x77;
            }
        }
    }

    // The aggregate is data, width, height and stride in that order. Rows must be stepped by the
    // stride, 36 bytes here, not by kWidth * 4.
    BgrxCanvas view() { return {bytes.data(), kWidth, kHeight, kStride}; }
    const uint8_t* at(int32_t x, int32_t y) const { return bytes.data() + y * kStride + x * 4; }
};

// The expected channels follow colour + below * (255 - alpha) / 255, rounded to nearest. For half
// red over 100, alpha 128 gives 100 * 127 / 255 = 49.8, so blue and green are 50 and red is 128 +
// 49.8 = 178. For the malformed case, 255 + 239 would overflow a byte and must stop at 255.
TEST(X11CursorBlend, PremultipliedOverKeepsWhatShowsThrough) {
    struct Case {
        const char* name;
        uint32_t argb;
        uint8_t below;  // each of blue, green and red
        uint8_t blue, green, red;
    };
    const Case cases[] = {
        {"opaque replaces", 0xff102030, 200, 0x30, 0x20, 0x10},
        {"transparent leaves", 0x00000000, 200, 200, 200, 200},
        {"half white over black", 0x80808080, 0, 0x80, 0x80, 0x80},
        {"half white over white", 0x80808080, 255, 255, 255, 255},
        // 0x20 + 200 * 191 / 255 = 32 + 149.8
        {"quarter over grey", 0x40202020, 200, 182, 182, 182},
        {"half red over blue-grey", 0x80800000, 100, 50, 50, 178},
        // colour above alpha is malformed; it must not wrap around to dark
        {"malformed saturates", 0x10ffffff, 255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.below, c.below, c.below);
        const uint32_t pixel = c.argb;
        // A 1 x 1 image at (3, 2) covers exactly that pixel, so the returned rectangle runs from
        // (3, 2) to (4, 3).
        const ScreenRect drawn = BlendOver(canvas.view(), {&pixel, 1, 1}, {3, 2});
        EXPECT_EQ(drawn, (ScreenRect{3, 2, 4, 3}));
        EXPECT_EQ(canvas.at(3, 2)[0], c.blue);
        EXPECT_EQ(canvas.at(3, 2)[1], c.green);
        EXPECT_EQ(canvas.at(3, 2)[2], c.red);
        // The fourth byte must keep the canvas's 0x77, because only blue, green and red are to be
        // written.
        EXPECT_EQ(canvas.at(3, 2)[3], 0x77);
    }
}

TEST(X11CursorBlend, ImageIsClippedAtEveryEdgeOfTheCanvas) {
    // 3 x 2 opaque pixels, each different, so that a shifted copy shows.
    const std::vector<uint32_t> image = {0xff000001, 0xff000002, 0xff000003,
                                         0xff000004, 0xff000005, 0xff000006};
    struct Case {
        const char* name;
        ScreenPoint origin;
        ScreenRect drawn;
    };
    // Each drawn rectangle is the image's 3 x 2 box at the origin, cut to the 8 x 6 canvas. Origin
    // (7, 5) keeps a single pixel, (7, 5) to (8, 6). Origin x of 8, y of 6, or x + 3 <= 0 leaves
    // nothing, which is the default rectangle.
    const Case cases[] = {
        {"inside", {2, 1}, {2, 1, 5, 3}},
        {"past the left", {-1, 1}, {0, 1, 2, 3}},
        {"past the top", {2, -1}, {2, 0, 5, 1}},
        {"past the right", {6, 1}, {6, 1, 8, 3}},
        {"past the bottom", {2, 5}, {2, 5, 5, 6}},
        {"past the corner", {7, 5}, {7, 5, 8, 6}},
        {"wholly left", {-3, 1}, {}},
        {"wholly right", {8, 1}, {}},
        {"wholly below", {2, 6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(0, 0, 0);
        EXPECT_EQ(BlendOver(canvas.view(), {image.data(), 3, 2}, c.origin), c.drawn);
        for (int32_t y = 0; y < Canvas::kHeight; ++y) {
            for (int32_t x = 0; x < Canvas::kWidth; ++x) {
                // Each image pixel is opaque, so a covered canvas byte equals the low byte of that
                // pixel's ARGB value, its blue. With origin (-1, 1), canvas (0, 1) shows image
                // column 1, which holds value 2.
                const int32_t imageX = x - c.origin.x;
                const int32_t imageY = y - c.origin.y;
                const bool covered = imageX >= 0 && imageX < 3 && imageY >= 0 && imageY < 2;
                const uint8_t blue =
                    covered ? static_cast<uint8_t>(image[imageY * 3 + imageX]) : uint8_t{0};
                EXPECT_EQ(canvas.at(x, y)[0], blue) << x << "," << y;
            }
        }
        // Nothing is written between the rows.
        for (int32_t y = 0; y < Canvas::kHeight; ++y) {
            // rowEnd is the first padding byte of row y, and it stays 0xee only if the blend kept
            // within each row's kWidth pixels.
            const size_t rowEnd = size_t(y) * Canvas::kStride + Canvas::kWidth * 4;
            EXPECT_EQ(canvas.bytes[rowEnd], 0xee);
        }
    }
}

TEST(X11CursorBlend, CursorIsPlacedByItsHotSpotOnlyWhileThePointerIsInTheFrame) {
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 48;
    constexpr ScreenPoint kHotSpot{5, 7};
    struct Case {
        ScreenPoint pointer;
        std::optional<ScreenPoint> origin;
    };
    const Case cases[] = {
        {{20, 30}, ScreenPoint{15, 23}}, {{0, 0}, ScreenPoint{-5, -7}},
        {{63, 47}, ScreenPoint{58, 40}}, {{64, 10}, std::nullopt},
        {{-1, 10}, std::nullopt},        {{10, 48}, std::nullopt},
        {{10, -1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pointer.x << "," << c.pointer.y);
        // The origin is the pointer minus the hot spot and may be negative, as (0, 0) gives (-5,
        // -7). A pointer at -1, or at x = 64 or y = 48 (one past the last pixel), gives no origin.
        const auto origin = CursorImageOrigin(c.pointer, kHotSpot, kWidth, kHeight);
        ASSERT_EQ(origin.has_value(), c.origin.has_value());
        if (origin) {
            EXPECT_EQ(origin->x, c.origin->x);
            EXPECT_EQ(origin->y, c.origin->y);
        }
    }
}

}  // namespace
}  // namespace kestrelia
