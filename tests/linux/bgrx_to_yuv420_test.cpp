// The writer's own BGRX to yuv420p conversion against swscale's BT.709
// limited-range conversion with area averaging, which it replaces: every
// level within one step, on noise and on sharp one-pixel lines, in both
// row orders, with padded rows and widths that are no multiple of a vector.
#include "encode/bgrx_to_yuv420.h"

#include <cstring>

#include "encode/banded_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace kestrelia {
namespace {

// A packed BGRX picture as the tests hand it to the converters: pixels are four bytes each, and
// rows begin strideBytes apart, which is at least width * 4.
struct Picture {
    int32_t width;
    int32_t height;
    int32_t strideBytes;
    std::vector<uint8_t> bytes;
};

// Every byte, row padding and the unused fourth byte included, comes from the same seeded
// sequence, so a seed always gives the same picture and the cases differ by seed.
Picture Noise(int32_t width, int32_t height, int32_t paddingBytes, uint32_t seed) {
    // Noise(130, 20, 12, 2), for example, gives rows of 130 * 4 + 12 = 532 bytes, 12 of which
    // belong to no pixel.
    Picture picture{width, height, width * 4 + paddingBytes, {}};
    // Multiplying as size_t keeps the product out of int arithmetic.
    picture.bytes.resize(static_cast<size_t>(picture.strideBytes) * height);
    for (uint8_t& byte : picture.bytes) {
        seed = seed * 1'103'515'245u + 12'345u;
        // Only the top eight bits are kept because the low bits of a power-of-two congruential
        // step repeat in short cycles.
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return picture;
}

// Alternating one-pixel columns and rows of saturated colours: what chroma
// subsampling gets wrong first.
Picture Lines(int32_t width, int32_t height) {
    Picture picture{width, height, width * 4, {}};
    picture.bytes.resize(static_cast<size_t>(picture.strideBytes) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = &picture.bytes[static_cast<size_t>(y) * picture.strideBytes + 4 * x];
            // Pixels alternate column by column, and the pattern shifts by one every three rows:
            // (0,0) is on, (1,0) is off, and (0,3) is off.
            const bool on = (x + y / 3) % 2 == 0;
            // In BGRX order byte 0 is blue and byte 2 red, so on pixels are pure blue and off
            // pixels pure red. The fourth byte keeps the zero that resize gave it.
            pixel[0] = on ? 255 : 0;
            // Green climbs by 7 a row and reaches 203 on the last row of the 30-row case.
            pixel[1] = static_cast<uint8_t>(y * 7);
            pixel[2] = on ? 0 : 255;
        }
    }
    return picture;
}

// Alignment 0 lets libavutil choose the line size, which may exceed the width, so every comparison
// indexes by linesize. EXPECT rather than ASSERT, since gtest's ASSERT works only in functions
// returning void.
AvFramePtr NewFrame(int32_t width, int32_t height) {
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// swscale's conversion as the writer used to make it.
AvFramePtr Reference(const Picture& picture, RowOrder order) {
    // Both sides have the same size, so swscale only converts colour, and SWS_AREA decides how
    // each 2x2 block is averaged into one chroma sample.
    SwsContextPtr scaler(sws_getContext(picture.width, picture.height, AV_PIX_FMT_BGR0,
                                        picture.width, picture.height, AV_PIX_FMT_YUV420P, SWS_AREA,
                                        nullptr, nullptr, nullptr));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Both sides use BT.709, with source range 1 (full) and destination range 0 (limited).
    // Brightness is zero, and contrast and saturation are 1 << 16, which is 1.0 in swscale's 16.16
    // fixed point.
    sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* first = picture.bytes.data();
    int stride = picture.strideBytes;
    // A bottom-up picture is read from its last stored row with a negated stride, so swscale still
    // sees the top row first. For height 20 and stride 532 it starts at byte 19 * 532 = 10108 and
    // steps back 532 bytes a row.
    if (order == RowOrder::BottomUp) {
        first += static_cast<ptrdiff_t>(picture.height - 1) * stride;
        stride = -stride;
    }
    AvFramePtr frame = NewFrame(picture.width, picture.height);
    sws_scale(scaler.get(), &first, &stride, 0, picture.height, frame->data, frame->linesize);
    return frame;
}

// Only visible samples count, not line padding. Chroma planes are half the width and height, exact
// only for even sizes. Both frames are read with a's sizes, so they must match. The uint8_t
// samples promote to int, so the subtraction can go negative before abs.
int LargestDifference(const AVFrame& a, const AVFrame& b) {
    int largest = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? a.width : a.width / 2;
        const int height = plane == 0 ? a.height : a.height / 2;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                largest = std::max(largest, std::abs(a.data[plane][y * a.linesize[plane] + x] -
                                                     b.data[plane][y * b.linesize[plane] + x]));
            }
        }
    }
    return largest;
}

TEST(BgrxToYuv420, MatchesSwscaleWithinOneLevel) {
    struct Case {
        const char* name;
        Picture picture;
        RowOrder order;
    };
    // 258, 130 and 98 are each 2 past a multiple of 16 and of 32, leaving a remainder for any
    // vector loop of those widths.
    const Case cases[] = {
        {"noise, top-down", Noise(258, 34, 0, 1), RowOrder::TopDown},
        {"noise, padded rows, bottom-up", Noise(130, 20, 12, 2), RowOrder::BottomUp},
        {"noise, the smallest frame", Noise(16, 16, 4, 3), RowOrder::TopDown},
        {"one-pixel lines", Lines(98, 30), RowOrder::TopDown},
        {"a 1080p frame", Noise(1920, 1080, 0, 4), RowOrder::TopDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture& p = c.picture;
        // A fresh converter per case, because open fixes the size it will accept.
        BgrxToYuv420 converter;
        ASSERT_TRUE(converter.open(p.width, p.height));
        AvFramePtr ours = NewFrame(p.width, p.height);
        ASSERT_TRUE(
            converter.convert({p.bytes.data(), p.width, p.height, p.strideBytes, c.order}, *ours));
        // The frame Reference returns is a temporary that lives until the end of this full
        // expression.
        EXPECT_LE(LargestDifference(*ours, *Reference(p, c.order)), 1);
    }
}

TEST(BgrxToYuv420, RefusesSizesAndFramesItWasNotOpenedFor) {
    BgrxToYuv420 converter;
    // An odd width cannot be halved for the chroma planes.
    EXPECT_FALSE(converter.open(17, 16));
    EXPECT_FALSE(converter.open(16, 0));
    ASSERT_TRUE(converter.open(32, 16));
    const Picture p = Noise(32, 16, 0, 5);
    AvFramePtr other = NewFrame(64, 16);
    // The converter was opened for 32x16, so a 64x16 destination is refused.
    EXPECT_FALSE(converter.convert({p.bytes.data(), 32, 16, 32 * 4, RowOrder::TopDown}, *other));
    AvFramePtr frame = NewFrame(32, 16);
    // A stride of 31 * 4 bytes is shorter than a 32-pixel row.
    EXPECT_FALSE(converter.convert({p.bytes.data(), 32, 16, 31 * 4, RowOrder::TopDown}, *frame));
    EXPECT_FALSE(converter.convert({nullptr, 32, 16, 32 * 4, RowOrder::TopDown}, *frame));
}

// Compares exact bytes row by row through each linesize, so differing padding past the width does
// not count.
bool SamePlanes(const AVFrame& a, const AVFrame& b) {
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? a.width : a.width / 2;
        const int height = plane == 0 ? a.height : a.height / 2;
        for (int y = 0; y < height; ++y) {
            if (std::memcmp(a.data[plane] + y * a.linesize[plane],
                            b.data[plane] + y * b.linesize[plane], width) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Bands that do not divide the rows evenly, row orders, and a run of
// different frames through the same helpers: a helper that skipped a frame,
// converted one twice or read the previous frame would leave stale rows.
TEST(BandedConversion, GivesExactlyTheOneBandPictureFrameAfterFrame) {
    struct Case {
        int32_t width;
        int32_t height;  // 18 rows are 9 pairs: no band count divides them but 3
        int32_t bands;
        RowOrder order;
    };
    // 99 bands against 8 row pairs checks that open accepts more bands than there are pairs.
    const Case cases[] = {
        {64, 18, 2, RowOrder::TopDown},
        {64, 18, 4, RowOrder::BottomUp},
        {130, 20, 3, RowOrder::TopDown},
        {32, 16, 8, RowOrder::TopDown},  // as many bands as row pairs
        {32, 16, 99, RowOrder::BottomUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.bands);
        BgrxToYuv420 single;
        BandedConversion banded;
        ASSERT_TRUE(single.open(c.width, c.height));
        ASSERT_TRUE(banded.open(c.width, c.height, c.bands));
        AvFramePtr expected = NewFrame(c.width, c.height);
        AvFramePtr actual = NewFrame(c.width, c.height);
        // The same two destination frames are reused for all 50 pictures, so rows left over from
        // an earlier picture would fail the comparison.
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            const Picture p = Noise(c.width, c.height, 4, seed);
            const FrameView view{p.bytes.data(), p.width, p.height, p.strideBytes, c.order};
            ASSERT_TRUE(single.convert(view, *expected));
            ASSERT_TRUE(banded.convert(view, *actual));
            ASSERT_TRUE(SamePlanes(*expected, *actual)) << "frame " << seed;
        }
        banded.close();
        banded.close();  // twice is harmless
    }
}

// Reopening for 64x16 must make the previously refused 64x16 frame acceptable.
TEST(BandedConversion, RefusesWhatTheConverterRefusesAndReopens) {
    BandedConversion banded;
    EXPECT_FALSE(banded.open(17, 16, 2));
    ASSERT_TRUE(banded.open(32, 16, 2));
    const Picture p = Noise(32, 16, 0, 7);
    AvFramePtr other = NewFrame(64, 16);
    EXPECT_FALSE(banded.convert({p.bytes.data(), 32, 16, 32 * 4, RowOrder::TopDown}, *other));
    ASSERT_TRUE(banded.open(64, 16, 2));  // reopening stops the old helpers first
    const Picture q = Noise(64, 16, 0, 8);
    EXPECT_TRUE(banded.convert({q.bytes.data(), 64, 16, 64 * 4, RowOrder::TopDown}, *other));
}

}  // namespace
}  // namespace kestrelia
