// The colour conversion into both chroma layouts: known BT.709 limited-range
// levels, the mean colour of one-pixel lines, noise against the exact
// arithmetic in both row orders with padded rows and widths that are no
// multiple of a vector, and the pictures it must refuse.
#include "core/convert/bgrx_to_yuv.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>

#include "core/convert/row_pair_kernels.h"
#include "yuv_fixture.h"

namespace kestrelia {

void PrintTo(ChromaLayout layout, std::ostream* out) {
    *out << (layout == ChromaLayout::Planar ? "I420" : "NV12");
}

namespace {

using testing::BgrxFrame;
using testing::Rgb;
using testing::YuvBuffer;

// Opens a fresh converter at the frame's size and converts once. If open refuses, the && skips
// convert and the result is false.
bool Convert(const BgrxFrame& frame, YuvBuffer& target) {
    BgrxToYuv converter;
    return converter.open(frame.width(), frame.height()) &&
           converter.convert(frame.view(), target.picture());
}

// Each TEST_P below runs once for every layout the instantiation lists: Planar and Interleaved.
class BgrxToYuvLayouts : public ::testing::TestWithParam<ChromaLayout> {};

TEST_P(BgrxToYuvLayouts, SolidColoursGiveTheirBt709LimitedRangeLevels) {
    struct Case {
        const char* name;
        Rgb colour;
        int luma;
        int cb;
        int cr;
    };
    // Limited range puts luma between 16 and 235 and chroma around 128. So black gives 16, white
    // gives 235, and every grey keeps neutral chroma of 128 and 128.
    const Case cases[] = {
        {"black", {0, 0, 0}, 16, 128, 128},       {"white", {255, 255, 255}, 235, 128, 128},
        {"grey", {128, 128, 128}, 126, 128, 128}, {"red", {255, 0, 0}, 63, 102, 240},
        {"green", {0, 255, 0}, 173, 42, 26},      {"blue", {0, 0, 255}, 32, 240, 118},
        {"yellow", {255, 255, 0}, 219, 16, 138},  {"magenta", {255, 0, 255}, 78, 214, 230},
        {"orange", {200, 120, 40}, 129, 85, 166},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BgrxFrame frame(6, 4, RowOrder::TopDown, 4);
        frame.fillWithNoise(1);  // the unused byte and the padding stay noise
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                frame.set(x, y, c.colour);
            }
        }
        // The three bytes of target padding per row let paddingUntouched check that nothing was
        // written past each row's width.
        YuvBuffer target(6, 4, GetParam(), 3);
        ASSERT_TRUE(Convert(frame, target));
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                ASSERT_EQ(target.luma(x, y), c.luma) << x << "," << y;
            }
        }
        // Chroma is halved in both directions, so the 6x4 picture has a 3x2 grid of Cb and Cr
        // samples.
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                ASSERT_EQ(target.cb(x, y), c.cb) << x << "," << y;
                ASSERT_EQ(target.cr(x, y), c.cr) << x << "," << y;
            }
        }
        EXPECT_TRUE(target.paddingUntouched());
    }
}

// Lines one pixel wide alternate between red and blue: every 2x2 block holds
// two of each, so its chroma is that of their mean, (127.5, 0, 127.5), and
// not the colour of whichever pixel a cheaper subsampling would pick.
TEST_P(BgrxToYuvLayouts, OnePixelLinesKeepTheirMeanColour) {
    struct Case {
        const char* name;
        std::function<bool(int32_t x, int32_t y)> isRed;
    };
    // Each pattern puts two red and two blue pixels in every aligned 2x2 block: columns alternate
    // on x, rows on y, and the checkerboard on x+y.
    const Case cases[] = {
        {"columns", [](int32_t x, int32_t) { return x % 2 == 0; }},
        {"rows", [](int32_t, int32_t y) { return y % 2 == 1; }},
        {"checkerboard", [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BgrxFrame frame(8, 6);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                frame.set(x, y, c.isRed(x, y) ? Rgb{255, 0, 0} : Rgb{0, 0, 255});
            }
        }
        YuvBuffer target(8, 6, GetParam());
        ASSERT_TRUE(Convert(frame, target));
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Luma is kept per pixel, so each pixel keeps red's 63 or blue's 32 from the
                // solid-colour table, whatever its neighbours are.
                ASSERT_EQ(target.luma(x, y), c.isRed(x, y) ? 63 : 32) << x << "," << y;
            }
        }
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                // Chroma is linear in RGB, so the mean colour's Cb is the mean of red's 102 and
                // blue's 240, which is 171. Likewise Cr is (240 + 118) / 2 = 179, with no rounding
                // needed for either.
                ASSERT_EQ(target.cb(x, y), 171) << x << "," << y;
                ASSERT_EQ(target.cr(x, y), 179) << x << "," << y;
            }
        }
    }
}

// Half a level is the rounding; the fixed-point weights add less than 0.01.
// A bottom-up frame must come out upright: the error is measured against
// the picture as seen from its top left.
TEST_P(BgrxToYuvLayouts, NoiseIsExactBt709RoundedInEitherRowOrderAndAnyStride) {
    struct Case {
        int32_t width;
        int32_t height;
        RowOrder order;
        int32_t sourcePaddingBytes;
        int32_t targetPaddingBytes;
    };
    // Every width is even, as open requires. The cases mix both row orders, zero and odd padding
    // on either side, the smallest 2x2 picture, and a row wider than 1920.
    const Case cases[] = {
        {258, 34, RowOrder::TopDown, 0, 0},  {130, 20, RowOrder::BottomUp, 12, 5},
        {66, 4, RowOrder::BottomUp, 0, 33},  {2, 2, RowOrder::TopDown, 4, 1},
        {1922, 6, RowOrder::TopDown, 8, 64},
    };
    // The seed rises by one per case, so each picture gets different noise that still repeats from
    // run to run.
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " padded by " << c.sourcePaddingBytes
                     << " and " << c.targetPaddingBytes);
        BgrxFrame frame(c.width, c.height, c.order, c.sourcePaddingBytes);
        frame.fillWithNoise(seed++);
        YuvBuffer target(c.width, c.height, GetParam(), c.targetPaddingBytes);
        ASSERT_TRUE(Convert(frame, target));
        EXPECT_LE(LargestErrorFromExact(frame, target), 0.51);
        EXPECT_TRUE(target.paddingUntouched());
    }
}

// Swaps Planar and Interleaved. It is used to describe valid planes with the layout the converter
// was not given.
ChromaLayout OtherLayout(ChromaLayout layout) {
    return layout == ChromaLayout::Planar ? ChromaLayout::Interleaved : ChromaLayout::Planar;
}

TEST_P(BgrxToYuvLayouts, RefusesOddOrEmptySizesAndPicturesThatDoNotFit) {
    BgrxToYuv converter;
    const BgrxFrame frame(32, 16);
    YuvBuffer buffer(32, 16, GetParam());
    // A converter that was never opened must refuse, even though this source and target match each
    // other.
    EXPECT_FALSE(converter.convert(frame.view(), buffer.picture())) << "not opened";
    // Odd sides, zero sides and a negative width are all refused. None of these failed opens may
    // stop the open that follows.
    const std::pair<int32_t, int32_t> refusedSizes[] = {
        {17, 16}, {16, 17}, {0, 16}, {16, 0}, {-2, 16}};
    for (const auto& [width, height] : refusedSizes) {
        EXPECT_FALSE(converter.open(width, height)) << width << "x" << height;
    }
    // The unspoiled pair converts, so each refusal below comes from the one field its case spoils.
    // For the short chroma rows case, 32 pixels give 16 chroma samples: 32 bytes when Cb and Cr
    // interleave, 16 bytes per plane otherwise, so 31 and 15 fall one byte short.
    ASSERT_TRUE(converter.open(32, 16));
    ASSERT_TRUE(converter.convert(frame.view(), buffer.picture()));

    const bool interleaved = GetParam() == ChromaLayout::Interleaved;
    struct Case {
        const char* name;
        std::function<void(FrameView&, YuvPicture&)> spoil;
    };
    const Case cases[] = {
        {"no source pixels", [](FrameView& s, YuvPicture&) { s.pixels = nullptr; }},
        {"a source of another width", [](FrameView& s, YuvPicture&) { s.width = 30; }},
        {"a source of another height", [](FrameView& s, YuvPicture&) { s.height = 14; }},
        {"source rows shorter than the width",
         [](FrameView& s, YuvPicture&) { s.strideBytes -= 4; }},
        {"a target of another width", [](FrameView&, YuvPicture& t) { t.width = 64; }},
        {"a target of another height", [](FrameView&, YuvPicture& t) { t.height = 18; }},
        {"no luma plane", [](FrameView&, YuvPicture& t) { t.luma = nullptr; }},
        {"no Cr plane", [](FrameView&, YuvPicture& t) { t.cr = nullptr; }},
        {"luma rows too short", [](FrameView&, YuvPicture& t) { t.lumaStrideBytes = 31; }},
        {"chroma rows too short",
         [&](FrameView&, YuvPicture& t) { t.chromaStrideBytes = interleaved ? 31 : 15; }},
        {"Cr on Cb", [](FrameView&, YuvPicture& t) { t.cr = t.cb; }},
        {"chroma on luma",
         [](FrameView&, YuvPicture& t) {
             // This keeps the real distance from Cb to Cr but moves both onto the luma plane. The
             // overlap with luma is then the only thing wrong.
             t.cr = t.luma + (t.cr - t.cb);
             t.cb = t.luma;
         }},
        {"the target in the source",
         [](FrameView& s, YuvPicture& t) { t.luma = const_cast<uint8_t*>(s.pixels) + 64; }},
        {"the other layout's planes",
         [](FrameView&, YuvPicture& t) { t.layout = OtherLayout(t.layout); }},
    };
    for (const Case& c : cases) {
        // Fresh copies are taken for each case, so a field spoiled by one case never carries into
        // the next.
        FrameView source = frame.view();
        YuvPicture target = buffer.picture();
        c.spoil(source, target);
        EXPECT_FALSE(converter.convert(source, target)) << c.name;
    }
}

// The name generator prints each parameter through PrintTo, so the instances are named I420 and
// NV12.
INSTANTIATE_TEST_SUITE_P(I420AndNv12, BgrxToYuvLayouts,
                         ::testing::Values(ChromaLayout::Planar, ChromaLayout::Interleaved),
                         [](const ::testing::TestParamInfo<ChromaLayout>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// The same bottom-up, padded noise picture goes into both layouts, each with a different target
// padding. SameSamples must find the same luma, Cb and Cr values in both.
TEST(BgrxToYuv, Nv12AndI420AgreePlaneForPlane) {
    BgrxFrame frame(130, 20, RowOrder::BottomUp, 12);
    frame.fillWithNoise(7);
    YuvBuffer i420(130, 20, ChromaLayout::Planar, 3);
    YuvBuffer nv12(130, 20, ChromaLayout::Interleaved, 5);
    ASSERT_TRUE(Convert(frame, i420));
    ASSERT_TRUE(Convert(frame, nv12));
    EXPECT_TRUE(SameSamples(i420, nv12));
}

// Both compilations of the kernels run the same arithmetic; widths whose
// ends fall at every place of a vector show a wrongly handled tail.
TEST(BgrxToYuv, KernelsOfEachInstructionSetGiveTheSameBytes) {
    // The comparison needs both compilations of the kernel, so it cannot run on a processor
    // without AVX2.
    if (AvailableInstructionSet() != InstructionSet::Avx2) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    for (const ChromaLayout layout : {ChromaLayout::Planar, ChromaLayout::Interleaved}) {
        // The width steps through every even value from 2 to 130, so the end of a row lands at
        // each position within a vector.
        for (int32_t width = 2; width <= 130; width += 2) {
            SCOPED_TRACE(::testing::Message()
                         << width << " wide, " << ::testing::PrintToString(layout));
            BgrxFrame frame(width, 2);
            // Seeding with the width gives each width its own reproducible noise.
            frame.fillWithNoise(static_cast<uint32_t>(width));
            const FrameView source = frame.view();
            YuvBuffer baseline(width, 2, layout, 1);
            YuvBuffer avx2(width, 2, layout, 1);
            for (const auto& [instructions, buffer] :
                 {std::pair{InstructionSet::Baseline, &baseline},
                  std::pair{InstructionSet::Avx2, &avx2}}) {
                const YuvPicture& p = buffer->picture();
                // This calls the row-pair kernel directly, without BgrxToYuv. It takes the frame's
                // two rows one source stride apart, two luma rows one luma stride apart, and a
                // single chroma row, all over the full width.
                RowPairKernelFor(layout, instructions)(
                    source.pixels, source.pixels + source.strideBytes, p.luma,
                    p.luma + p.lumaStrideBytes, p.cb, p.cr, width);
            }
            ASSERT_TRUE(SameSamples(baseline, avx2));
            // Each target row has one byte of padding, so any tail store that writes past the
            // width changes that byte and fails this check.
            ASSERT_TRUE(avx2.paddingUntouched());
        }
    }
}

}  // namespace
}  // namespace kestrelia
