#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/mp4/h264_annex_b.h"
#include "mf_test_session.h"
#include "win32/capture/mf_h264_encoder.h"
#include "win32/capture/mft_picture_encoder.h"

namespace kestrelia {
namespace {

// Every tick of the first second, and times hours in: the file's times must
// come back from the transform's clock exactly, or decode times could stand
// still or pictures be shown a tick off.
TEST(Time100nsFrom90k, TurnsBackIntoTheSameTick) {
    for (int64_t ticks = 0; ticks <= 90'000; ++ticks) {
        ASSERT_EQ(Ticks90kFrom100ns(Time100nsFrom90k(ticks)), ticks) << ticks;
    }
    for (const int64_t ticks : {int64_t{3'003}, int64_t{90'000} * 3'600 * 10 + 7, int64_t{1} << 50,
                                -int64_t{4}, -int64_t{90'005}}) {
        EXPECT_EQ(Ticks90kFrom100ns(Time100nsFrom90k(ticks)), ticks) << ticks;
    }
    EXPECT_EQ(Time100nsFrom90k(90'000), 10'000'000);
    EXPECT_EQ(Time100nsFrom90k(3'000), 333'333);
}

// An NV12 picture in rows further apart than its width, as a pool aligns
// them, each byte telling where it came from; the bytes between rows are
// 0xEE, which must never be copied.
struct StridedPicture {
    StridedPicture(int32_t width, int32_t height, ptrdiff_t lumaStride, ptrdiff_t chromaStride)
        : luma(static_cast<size_t>(lumaStride * height), 0xEE),
          chroma(static_cast<size_t>(chromaStride * height / 2), 0xEE) {
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t x = 0; x < width; ++x) {
                luma[row * lumaStride + x] = static_cast<uint8_t>(row * 7 + x);
            }
        }
        for (int32_t row = 0; row < height / 2; ++row) {
            for (int32_t x = 0; x < width; ++x) {
                chroma[row * chromaStride + x] = static_cast<uint8_t>(100 + row * 3 + x);
            }
        }
        picture.luma = luma.data();
        picture.lumaStrideBytes = lumaStride;
        picture.cb = chroma.data();
        picture.cr = chroma.data() + 1;
        picture.chromaStrideBytes = chromaStride;
        picture.layout = ChromaLayout::Interleaved;
        picture.width = width;
        picture.height = height;
    }

    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;
    YuvPicture picture;
};

// Into rows 8 bytes apart, as the encoder takes a picture 6 wide, whatever
// the source's strides; the bytes between rows are not the copy's.
TEST(CopyNv12Picture, CopiesRowsOfAnyStrideIntoTheEncodersStride) {
    constexpr int32_t kWidth = 6;
    constexpr int32_t kHeight = 4;
    constexpr ptrdiff_t kStride = 8;
    for (const auto& [lumaStride, chromaStride] :
         {std::pair<ptrdiff_t, ptrdiff_t>{6, 6}, {7, 9}, {13, 6}, {64, 33}}) {
        SCOPED_TRACE(::testing::Message() << lumaStride << "/" << chromaStride);
        const StridedPicture source(kWidth, kHeight, lumaStride, chromaStride);
        std::vector<uint8_t> packed(kStride * kHeight * 3 / 2, 0x55);
        ASSERT_TRUE(CopyNv12Picture(source.picture, kWidth, kHeight, kStride, packed.data()));
        std::vector<uint8_t> expected;
        for (int32_t row = 0; row < kHeight; ++row) {
            for (int32_t x = 0; x < kStride; ++x) {
                expected.push_back(x < kWidth ? static_cast<uint8_t>(row * 7 + x) : 0x55);
            }
        }
        for (int32_t row = 0; row < kHeight / 2; ++row) {
            for (int32_t x = 0; x < kStride; ++x) {
                expected.push_back(x < kWidth ? static_cast<uint8_t>(100 + row * 3 + x) : 0x55);
            }
        }
        EXPECT_EQ(packed, expected);
    }
}

TEST(CopyNv12Picture, RefusesAPictureOfAnotherSizeOrLayout) {
    StridedPicture source(6, 4, 8, 8);
    std::vector<uint8_t> packed(64, 0x55);
    EXPECT_FALSE(CopyNv12Picture(source.picture, 8, 4, 8, packed.data()));
    EXPECT_FALSE(CopyNv12Picture(source.picture, 6, 6, 8, packed.data()));
    source.picture.layout = ChromaLayout::Planar;
    EXPECT_FALSE(CopyNv12Picture(source.picture, 6, 4, 8, packed.data()));
    EXPECT_EQ(std::count(packed.begin(), packed.end(), 0x55), 64) << "nothing copied";
}

using MftPictureEncoderTest = test_support::MediaFoundationTest;

constexpr int32_t kWidth = 322;
constexpr int32_t kHeight = 242;

// A picture whose bright bar moves with index, in rows 40 bytes longer
// than the picture is wide.
StridedPicture MovingBar(int index) {
    StridedPicture source(kWidth, kHeight, kWidth + 40, kWidth + 40);
    for (int32_t row = 0; row < kHeight; ++row) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool onBar = (x + 4 * index) % 64 < 16;
            source.luma[row * (kWidth + 40) + x] =
                static_cast<uint8_t>(onBar ? 235 : 16 + row % 200);
        }
    }
    std::fill(source.chroma.begin(), source.chroma.end(), 128);
    return source;
}

std::unique_ptr<MftPictureEncoder> OpenEncoder() {
    std::unique_ptr<MfH264Encoder> encoder;
    if (FAILED(MfH264Encoder::Open(kWidth, kHeight, encoder))) {
        return nullptr;
    }
    return std::make_unique<MftPictureEncoder>(std::move(encoder));
}

struct Taken {
    std::vector<uint8_t> annexB;
    int64_t decodeTime90k;
    int64_t presentationTime90k;
    bool isKeyFrame;
};

// On the file's clock as the pipeline stamps it: the 33 ms grid, a late
// grab, a paused stretch left out, ticks that are no whole number of 100 ns.
std::vector<int64_t> PipelineTimes90k(int count) {
    std::vector<int64_t> times;
    int64_t ticks = 0;
    for (int i = 0; i < count; ++i) {
        times.push_back(ticks);
        ticks += i == 10 ? 4'591 : 2'999 + i % 5;
    }
    return times;
}

TEST_F(MftPictureEncoderTest, HandsOutEveryPictureOnceAtItsOwnTicks) {
    const std::unique_ptr<MftPictureEncoder> encoder = OpenEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->inputLayout(), ChromaLayout::Interleaved);
    const std::vector<int64_t> times = PipelineTimes90k(60);
    std::vector<Taken> taken;
    const EncodedPictureSink sink = [&](const H264Sample& sample) {
        taken.push_back({{sample.annexB.begin(), sample.annexB.end()},
                         sample.decodeTime90k,
                         sample.presentationTime90k,
                         sample.isKeyFrame});
        return CaptureError::Ok;
    };
    for (size_t i = 0; i < times.size(); ++i) {
        const StridedPicture picture = MovingBar(static_cast<int>(i));
        ASSERT_EQ(encoder->encode(picture.picture, times[i], sink), CaptureError::Ok) << i;
    }
    ASSERT_EQ(encoder->drain(sink), CaptureError::Ok);

    ASSERT_EQ(taken.size(), times.size());
    std::vector<int64_t> shown;
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].decodeTime90k, times[i]) << i;
        EXPECT_FALSE(SplitAnnexB(taken[i].annexB).empty()) << i;
        shown.push_back(taken[i].presentationTime90k);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, times);
    EXPECT_TRUE(taken[0].isKeyFrame);
    EXPECT_TRUE(FindParameterSets(encoder->parameterSetsAnnexB()).has_value() ||
                FindParameterSets(taken[0].annexB).has_value());
}

// The sink is the file: once it refuses, the call ends with its reason, and
// a broken encoder says so on every later call.
TEST_F(MftPictureEncoderTest, EndsWithTheSinksFailureAndKeepsItsOwn) {
    const std::unique_ptr<MftPictureEncoder> encoder = OpenEncoder();
    ASSERT_NE(encoder, nullptr);
    int calls = 0;
    const EncodedPictureSink diskFull = [&](const H264Sample&) {
        ++calls;
        return CaptureError::DiskFull;
    };
    CaptureError result = CaptureError::Ok;
    for (int i = 0; i < 60 && result == CaptureError::Ok; ++i) {
        result = encoder->encode(MovingBar(i).picture, i * 3'000, diskFull);
    }
    EXPECT_EQ(result, CaptureError::DiskFull);
    EXPECT_EQ(calls, 1);

    const StridedPicture wrongSize(kWidth - 2, kHeight, kWidth, kWidth);
    const EncodedPictureSink keep = [](const H264Sample&) { return CaptureError::Ok; };
    EXPECT_EQ(encoder->encode(wrongSize.picture, 1'000'000, keep), CaptureError::WriteFailed);
    EXPECT_EQ(encoder->encode(MovingBar(0).picture, 1'003'000, keep), CaptureError::WriteFailed);
    EXPECT_EQ(encoder->drain(keep), CaptureError::WriteFailed);
}

// The profile the encoder says it took is the one its stream declares, so
// that falling back to a lower one is never a guess.
TEST_F(MftPictureEncoderTest, StreamIsOfTheProfileTheEncoderTook) {
    std::unique_ptr<MfH264Encoder> h264;
    ASSERT_EQ(MfH264Encoder::Open(kWidth, kHeight, h264), S_OK);
    const eAVEncH264VProfile profile = h264->profile();
    MftPictureEncoder encoder(std::move(h264));
    std::vector<uint8_t> stream = encoder.parameterSetsAnnexB();
    const EncodedPictureSink sink = [&](const H264Sample& sample) {
        stream.insert(stream.end(), sample.annexB.begin(), sample.annexB.end());
        return CaptureError::Ok;
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(encoder.encode(MovingBar(i).picture, i * 3'000, sink), CaptureError::Ok);
    }
    ASSERT_EQ(encoder.drain(sink), CaptureError::Ok);
    const std::optional<H264ParameterSets> sets = FindParameterSets(stream);
    ASSERT_TRUE(sets.has_value());
    ASSERT_GE(sets->sps.size(), 2u);
    EXPECT_EQ(sets->sps[1], static_cast<uint8_t>(profile)) << "profile_idc";
}

}  // namespace
}  // namespace kestrelia
