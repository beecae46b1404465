/*
 * Checks the X11 pixel-layout helpers that turn a server image into 4-byte blue, green, red, pad
 * pixels. Each PixelLayout here gives bits per pixel, a flag set only in the big-endian layouts,
 * then the red, green and blue masks in that order. IsBgrx tells the layout that is handed on as
 * it is, and CanConvertToBgrx rejects layouts whose size or masks cannot be converted.
 * ConvertToBgrx walks the rows using the source and target strides given to it.
 */
#include "linux/x11/pixel_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrelia {
namespace {

// Bytes 11 22 33 00 read little-endian give 0x00332211, so the first mask takes red 0x33 from the
// third byte.
constexpr PixelLayout kBgrx32{32, false, 0xff0000, 0x00ff00, 0x0000ff};
// Read big-endian, bytes 00 33 22 11 give the same 0x00332211 value as the little-endian layout
// above.
constexpr PixelLayout kXrgb32BigEndian{32, true, 0xff0000, 0x00ff00, 0x0000ff};
constexpr PixelLayout kRgbx32{32, false, 0x0000ff, 0x00ff00, 0xff0000};
constexpr PixelLayout kBgr24{24, false, 0xff0000, 0x00ff00, 0x0000ff};
constexpr PixelLayout kRgb565{16, false, 0xf800, 0x07e0, 0x001f};
constexpr PixelLayout kRgb565BigEndian{16, true, 0xf800, 0x07e0, 0x001f};
// Ten bits a channel: bytes ff 03 08 00 give 0x000803ff, so blue 0x3ff, 1023 of 1023, becomes 255
// and green 0x200, 512 of 1023, becomes 0x80.
constexpr PixelLayout kRgb30{32, false, 0x3ff00000, 0x000ffc00, 0x000003ff};

TEST(X11PixelLayout, OnlyLittleEndianXrgbIsHandedOnAsItIs) {
    EXPECT_TRUE(IsBgrx(kBgrx32));
    EXPECT_FALSE(IsBgrx(kXrgb32BigEndian));
    EXPECT_FALSE(IsBgrx(kRgbx32));
    EXPECT_FALSE(IsBgrx(kRgb565));
    // Same masks as kBgrx32 but thirty bits of colour, so matching only the bit count is not
    // enough.
    EXPECT_FALSE(IsBgrx(kRgb30));
}

TEST(X11PixelLayout, ConvertibleLayoutsNeedKnownSizesAndContiguousMasks) {
    for (const PixelLayout& layout :
         {kBgrx32, kXrgb32BigEndian, kRgbx32, kBgr24, kRgb565, kRgb565BigEndian, kRgb30}) {
        EXPECT_TRUE(CanConvertToBgrx(layout)) << layout.bitsPerPixel;
    }
    EXPECT_FALSE(CanConvertToBgrx({8, false, 0xe0, 0x1c, 0x03}));         // 8 bits a pixel
    EXPECT_FALSE(CanConvertToBgrx({32, false, 0, 0x00ff00, 0x0000ff}));   // no red
    EXPECT_FALSE(CanConvertToBgrx({32, false, 0xf0f000, 0x0f0f, 0xff}));  // red in two runs
}

TEST(X11PixelLayout, EachLayoutBecomesBlueGreenRed) {
    struct Case {
        const char* name;
        PixelLayout layout;
        std::vector<uint8_t> pixelBytes;
        uint8_t blue, green, red;
    };
    const Case cases[] = {
        {"bgrx", kBgrx32, {0x11, 0x22, 0x33, 0x00}, 0x11, 0x22, 0x33},
        {"xrgb big-endian", kXrgb32BigEndian, {0x00, 0x33, 0x22, 0x11}, 0x11, 0x22, 0x33},
        {"rgbx", kRgbx32, {0x33, 0x22, 0x11, 0x00}, 0x11, 0x22, 0x33},
        {"bgr packed", kBgr24, {0x11, 0x22, 0x33}, 0x11, 0x22, 0x33},
        {"565 full red", kRgb565, {0x00, 0xf8}, 0, 0, 255},
        {"565 full green", kRgb565, {0xe0, 0x07}, 0, 255, 0},
        // 16 of 31 is 131.6 of 255
        {"565 half blue", kRgb565, {0x10, 0x00}, 132, 0, 0},
        {"565 big-endian red", kRgb565BigEndian, {0xf8, 0x00}, 0, 0, 255},
        {"30 bit", kRgb30, {0xff, 0x03, 0x08, 0x00}, 255, 0x80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 0xaa so that a channel left unwritten would show; only the first three bytes
        // are checked.
        uint8_t bgrx[4] = {0xaa, 0xaa, 0xaa, 0xaa};
        // One pixel: the source stride is the whole sample and the target stride is one BGRX
        // pixel.
        ConvertToBgrx(c.pixelBytes.data(), static_cast<int32_t>(c.pixelBytes.size()), c.layout, 1,
                      1, bgrx, 4);
        EXPECT_EQ(bgrx[0], c.blue);
        EXPECT_EQ(bgrx[1], c.green);
        EXPECT_EQ(bgrx[2], c.red);
    }
}

// Rows of both sides are padded differently; a mixed-up stride shifts rows.
TEST(X11PixelLayout, RowsKeepTheirOrderAndTheTargetsPaddingIsLeftAlone) {
    // 3 x 2 pixels of 565, rows padded to 8 bytes: red green blue / white black red.
    const std::vector<uint8_t> source = {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xee, 0xee,
                                         0xff, 0xff, 0x00, 0x00, 0x00, 0xf8, 0xee, 0xee};
    constexpr int32_t kTargetStride = 16;
    // Target rows are 16 bytes, wider than three pixels, and start as 0x5a so that any write into
    // a row's last four bytes shows.
    std::vector<uint8_t> target(kTargetStride * 2, 0x5a);
    ConvertToBgrx(source.data(), 8, kRgb565, 3, 2, target.data(), kTargetStride);
    // Converted pixels get 0 in the fourth byte: 0xf800 gives 0, 0, 255, 0 and 0xffff gives white.
    const std::vector<uint8_t> expected = {
        0,   0,   255, 0, 0, 255, 0, 0, 255, 0, 0,   0, 0x5a, 0x5a, 0x5a, 0x5a,
        255, 255, 255, 0, 0, 0,   0, 0, 0,   0, 255, 0, 0x5a, 0x5a, 0x5a, 0x5a,
    };
    EXPECT_EQ(target, expected);

    std::vector<uint8_t> bgrxTarget(kTargetStride * 2, 0x5a);
    const std::vector<uint8_t> bgrxSource = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // Already BGRX: each 8-byte row goes over unchanged, pad bytes included, and the other 8 bytes
    // of each target row keep 0x5a.
    ConvertToBgrx(bgrxSource.data(), 8, kBgrx32, 2, 2, bgrxTarget.data(), kTargetStride);
    const std::vector<uint8_t> bgrxExpected = {
        1, 2, 3, 0, 4,  5,  6,  0, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
        7, 8, 9, 0, 10, 11, 12, 0, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
    };
    EXPECT_EQ(bgrxTarget, bgrxExpected);
}

}  // namespace
}  // namespace kestrelia
