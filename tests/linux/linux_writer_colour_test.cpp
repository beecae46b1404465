// Colours survive the trip through the writer: BT.709 weights, full-range
// RGB to limited-range YUV, whatever the grabber's row order and stride.
#include <gtest/gtest.h>

#include <cmath>

#include "bgrx_picture.h"
#include "linux_writer.h"
#include "media_probe.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using namespace test_support;

// 32-pixel blocks in 3 columns and 2 rows make a 96 x 64 picture. Both sizes are even, so the
// chroma planes come out exactly half size each way.
constexpr int32_t kBlock = 32;
constexpr int32_t kColumns = 3;
constexpr int32_t kRows = 2;
constexpr int32_t kWidth = kBlock * kColumns;
constexpr int32_t kHeight = kBlock * kRows;

// Left to right, top row first. Red and green tell BT.709 from BT.601 by
// 18 and 28 levels of luma.
constexpr Rgb kBlocks[kRows][kColumns] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{255, 255, 255}, {0, 0, 0}, {200, 120, 40}},
};

struct Yuv {
    double y;
    double cb;
    double cr;
};

// The reference: BT.709 on full-range RGB, scaled to limited-range levels.
Yuv Bt709Limited(Rgb colour) {
    const double r = colour.red / 255.0;
    const double g = colour.green / 255.0;
    const double b = colour.blue / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return Yuv{16 + 219 * luma, 128 + 224 * (b - luma) / 1.8556, 128 + 224 * (r - luma) / 1.5748};
}

struct Layout {
    const char* name;
    RowOrder rowOrder;
    // Extra bytes at the end of each source row, so the writer has to step by the stride rather
    // than by width * 4.
    int32_t rowPaddingBytes;

    friend void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }
};

class ColourFidelity : public ::testing::TestWithParam<Layout> {};

TEST_P(ColourFidelity, SolidBlocksDecodeToTheirBt709Levels) {
    const Layout layout = GetParam();
    ScratchDirectory directory;
    const std::string path = directory.file("colours.mp4");

    BgrxPicture picture(kWidth, kHeight, layout.rowOrder, layout.rowPaddingBytes);
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t column = 0; column < kColumns; ++column) {
            picture.fillRect(column * kBlock, row * kBlock, kBlock, kBlock, kBlocks[row][column]);
        }
    }
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    ASSERT_EQ(writer.open(std::u16string(path.begin(), path.end()), kWidth, kHeight),
              CaptureError::Ok);
    // Three frames are written, and the decoder is then asked for frame 2.
    for (int64_t frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(writer.write(picture.view(), frame * kSampleDuration100ns), CaptureError::Ok);
    }
    ASSERT_EQ(writer.finish(), CaptureError::Ok);

    const std::vector<uint8_t> yuv = DecodeFrameYuv420(path, 2);
    // The decoded frame is planar 4:2:0: the full-size Y plane, then Cb and Cr at a quarter of
    // that size each, 96 * 64 * 3 / 2 = 9216 bytes in all.
    ASSERT_EQ(yuv.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));
    const uint8_t* lumaPlane = yuv.data();
    const uint8_t* cbPlane = lumaPlane + kWidth * kHeight;
    const uint8_t* crPlane = cbPlane + kWidth * kHeight / 4;
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t column = 0; column < kColumns; ++column) {
            // Sampling each block's centre, 16 pixels from every edge, keeps chroma subsampling
            // and coding blur from neighbouring blocks out of the reading.
            const int32_t x = column * kBlock + kBlock / 2;
            const int32_t y = row * kBlock + kBlock / 2;
            const Yuv expected = Bt709Limited(kBlocks[row][column]);
            // Each chroma sample covers 2 x 2 pixels. For the last block, centre (80, 48) reads
            // chroma index 24 * 48 + 40 = 1192.
            const int32_t chroma = (y / 2) * (kWidth / 2) + x / 2;
            SCOPED_TRACE(::testing::Message() << "block row " << row << " column " << column);
            EXPECT_NEAR(lumaPlane[y * kWidth + x], expected.y, 2.5);
            EXPECT_NEAR(cbPlane[chroma], expected.cb, 3.5);
            EXPECT_NEAR(crPlane[chroma], expected.cr, 3.5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RowOrdersAndStrides, ColourFidelity,
                         ::testing::Values(Layout{"TopDown", RowOrder::TopDown, 0},
                                           Layout{"BottomUp", RowOrder::BottomUp, 0},
                                           Layout{"TopDownPadded", RowOrder::TopDown, 64},
                                           Layout{"BottomUpPadded", RowOrder::BottomUp, 16}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // The layout's name becomes the last part of each test's name, as in
                             // RowOrdersAndStrides/ColourFidelity.SolidBlocksDecodeToTheirBt709Levels/BottomUpPadded.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrelia
