// libx264 takes the pipeline's pictures without a copy, and lets go of each
// before encode returns, so that the pool may convert into it again.
#include "linux/encode/x264_picture_encoder.h"

#include <gtest/gtest.h>

#include "core/capture/h264_tuning.h"
#include "core/encode/picture_pool.h"

namespace kestrelia {
namespace {

TEST(X264PictureEncoder, LetsGoOfEveryPictureBeforeEncodeReturns) {
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 48;
    const std::unique_ptr<X264PictureEncoder> encoder =
        X264PictureEncoder::Open(kWidth, kHeight, H264TuningFor(kWidth, kHeight, 2));
    ASSERT_NE(encoder, nullptr);
    EXPECT_FALSE(encoder->parameterSetsAnnexB().empty());
    PicturePool pool;
    ASSERT_TRUE(pool.allocate(2, kWidth, kHeight, encoder->inputLayout()));

    int units = 0;
    int keyFrames = 0;
    const auto sink = [&](const H264Sample& sample) {
        ++units;
        keyFrames += sample.isKeyFrame ? 1 : 0;
        EXPECT_LE(sample.decodeTime90k, sample.presentationTime90k);
        return CaptureError::Ok;
    };
    for (int n = 0; n < 40; ++n) {
        const YuvPicture& picture = pool.picture(n % 2);
        std::fill(picture.luma, picture.luma + kWidth * kHeight * 3 / 2,
                  static_cast<uint8_t>(16 + n));
        ASSERT_EQ(encoder->encode(picture, n * 3000, sink), CaptureError::Ok);
        EXPECT_FALSE(encoder->copiesPictures()) << "picture " << n;
    }
    ASSERT_EQ(encoder->drain(sink), CaptureError::Ok);
    EXPECT_EQ(units, 40);
    EXPECT_GE(keyFrames, 2);  // one a second
}

}  // namespace
}  // namespace kestrelia
