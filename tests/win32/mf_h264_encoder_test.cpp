#include <gtest/gtest.h>

#include <mfapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/capture/video_writer.h"
#include "core/mp4/h264_annex_b.h"
#include "mf_test_session.h"
#include "win32/capture/mf_h264_encoder.h"

namespace kestrelia {
namespace {

using MfH264EncoderTest = test_support::MediaFoundationTest;

// Neither a multiple of 16 nor of 4, as a dragged region often is.
constexpr int32_t kWidth = 322;
constexpr int32_t kHeight = 242;

// A frame with a bright bar that moves with index, in NV12.
ComPtr<IMFSample> MovingBarFrame(const MfH264Encoder& encoder, int index) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    BYTE* memory = nullptr;
    if (FAILED(encoder.createFrameSample(sample)) || FAILED(sample->GetBufferByIndex(0, &buffer)) ||
        FAILED(buffer->Lock(&memory, nullptr, nullptr))) {
        return nullptr;
    }
    const size_t lumaBytes = size_t{kWidth} * kHeight;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool onBar = (x + 4 * index) % 64 < 16;
            memory[y * kWidth + x] = static_cast<BYTE>(onBar ? 235 : 16 + (y % 200));
        }
    }
    std::memset(memory + lumaBytes, 128, lumaBytes / 2);
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(lumaBytes * 3 / 2));
    return sample;
}

bool HasParameterSets(const MfH264Encoder& encoder, const EncodedPicture& first) {
    return FindParameterSets(encoder.parameterSetsAnnexB()).has_value() ||
           FindParameterSets(first.annexB).has_value();
}

// The frames' times as the engine stamps them: the 33 ms grid, a grab that
// came late, and a pause of ten seconds that the recording clock left out.
std::vector<int64_t> EngineTimes100ns(int count) {
    std::vector<int64_t> times;
    int64_t ms = 0;
    for (int i = 0; i < count; ++i) {
        times.push_back(ms * 10'000);
        ms += i == 20 ? 51 : 33;
        if (i == 40) {
            ms += 10'000;
        }
    }
    return times;
}

// Each frame comes out as one picture shown at the frame's time, whatever
// order the encoder puts them in; decode times rise.
TEST_F(MfH264EncoderTest, EachFrameComesOutOnceWithItsOwnTime) {
    std::unique_ptr<MfH264Encoder> encoder;
    ASSERT_EQ(MfH264Encoder::Open(kWidth, kHeight, encoder), S_OK);
    const std::vector<int64_t> times = EngineTimes100ns(75);
    std::vector<EncodedPicture> pictures;
    for (size_t i = 0; i < times.size(); ++i) {
        ComPtr<IMFSample> frame = MovingBarFrame(*encoder, static_cast<int>(i));
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(encoder->encode(*frame.Get(), times[i], pictures), S_OK) << "frame " << i;
    }
    ASSERT_EQ(encoder->drain(pictures), S_OK);

    ASSERT_EQ(pictures.size(), times.size());
    std::vector<int64_t> shown;
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "picture " << i);
        EXPECT_EQ(pictures[i].decodeTime100ns, times[i]);
        EXPECT_FALSE(SplitAnnexB(pictures[i].annexB).empty());
        shown.push_back(pictures[i].presentationTime100ns);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, times);
    EXPECT_TRUE(pictures[0].isKeyFrame);
    EXPECT_EQ(pictures[0].presentationTime100ns, times[0]);
    EXPECT_TRUE(HasParameterSets(*encoder, pictures[0]));
}

TEST_F(MfH264EncoderTest, RefusesSizesItCannotTake) {
    for (const auto& [width, height] : {std::pair{0, 240}, {320, 0}, {321, 240}, {320, 241}}) {
        std::unique_ptr<MfH264Encoder> encoder;
        EXPECT_TRUE(FAILED(MfH264Encoder::Open(width, height, encoder))) << width << "x" << height;
        EXPECT_EQ(encoder, nullptr);
    }
}

TEST_F(MfH264EncoderTest, DrainsNothingWhenGivenNothing) {
    std::unique_ptr<MfH264Encoder> encoder;
    ASSERT_EQ(MfH264Encoder::Open(kWidth, kHeight, encoder), S_OK);
    std::vector<EncodedPicture> pictures;
    EXPECT_EQ(encoder->drain(pictures), S_OK);
    EXPECT_TRUE(pictures.empty());
}

}  // namespace
}  // namespace kestrelia
