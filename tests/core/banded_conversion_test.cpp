#include "core/convert/banded_conversion.h"

#include <gtest/gtest.h>

#include "core/convert/bgrx_to_yuv.h"
#include "yuv_fixture.h"

namespace kestrelia {
namespace {

using testing::BgrxFrame;
using testing::YuvBuffer;

// Bands that do not divide the rows evenly, row orders, layouts, and a run of
// different frames through the same helpers: a helper that skipped a frame,
// converted one twice or read the previous frame would leave stale rows.
TEST(BandedConversion, GivesExactlyTheOnePassPictureFrameAfterFrame) {
    struct Case {
        int32_t width;
        int32_t height;  // 18 rows are 9 pairs: no band count divides them but 3
        int32_t bands;
        RowOrder order;
        ChromaLayout layout;
    };
    const Case cases[] = {
        {64, 18, 2, RowOrder::TopDown, ChromaLayout::Planar},
        {64, 18, 4, RowOrder::BottomUp, ChromaLayout::Interleaved},
        {130, 20, 3, RowOrder::TopDown, ChromaLayout::Interleaved},
        {32, 16, 8, RowOrder::TopDown, ChromaLayout::Planar},  // as many bands as row pairs
        {32, 16, 99, RowOrder::BottomUp, ChromaLayout::Interleaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.bands);
        BgrxToYuv single;
        BandedConversion banded;
        ASSERT_TRUE(single.open(c.width, c.height));
        ASSERT_TRUE(banded.open(c.width, c.height, c.bands));
        YuvBuffer expected(c.width, c.height, c.layout);
        YuvBuffer actual(c.width, c.height, c.layout, 2);
        BgrxFrame frame(c.width, c.height, c.order, 4);
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            frame.fillWithNoise(seed);
            ASSERT_TRUE(single.convert(frame.view(), expected.picture()));
            ASSERT_TRUE(banded.convert(frame.view(), actual.picture()));
            ASSERT_TRUE(SameSamples(expected, actual)) << "frame " << seed;
        }
        EXPECT_TRUE(actual.paddingUntouched());
        banded.close();
        banded.close();  // twice is harmless
    }
}

TEST(BandedConversion, RefusesWhatTheConverterRefusesAndReopens) {
    BandedConversion banded;
    EXPECT_FALSE(banded.open(17, 16, 2));
    ASSERT_TRUE(banded.open(32, 16, 2));
    const BgrxFrame small(32, 16);
    YuvBuffer large(64, 16, ChromaLayout::Interleaved);
    EXPECT_FALSE(banded.convert(small.view(), large.picture()));
    ASSERT_TRUE(banded.open(64, 16, 2));  // reopening stops the old helpers first
    const BgrxFrame frame(64, 16);
    EXPECT_TRUE(banded.convert(frame.view(), large.picture()));
}

}  // namespace
}  // namespace kestrelia
