#include <gtest/gtest.h>

#include <mfapi.h>
#include <mferror.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "fake_aac_transform.h"
#include "mf_test_session.h"
#include "win32/capture/mf_aac_encoder.h"

namespace kestrelia {
namespace {

using MfAacEncoderTest = test_support::MediaFoundationTest;

// AAC encoder transforms of any kind the system registers, whatever they take.
UINT32 RegisteredAacEncoders() {
    const MFT_REGISTER_TYPE_INFO output{MFMediaType_Audio, MFAudioFormat_AAC};
    IMFActivate** found = nullptr;
    UINT32 count = 0;
    if (FAILED(MFTEnumEx(MFT_CATEGORY_AUDIO_ENCODER, MFT_ENUM_FLAG_ALL, nullptr, &output, &found,
                         &count))) {
        return 0;
    }
    for (UINT32 index = 0; index < count; ++index) {
        found[index]->Release();
    }
    CoTaskMemFree(found);
    return count;
}

// A 1 kHz tone's worth of sound in the uneven blocks the capture hands
// over, from kStart48k on.
constexpr int64_t kStart48k = 4'800;

HRESULT EncodeSeconds(MfAacEncoder& encoder, int32_t channels, int64_t seconds,
                      std::vector<EncodedAacFrame>& frames, int64_t& pcmFrames) {
    pcmFrames = 0;
    for (int block = 0; pcmFrames < seconds * 48'000; ++block) {
        PcmBlock pcm;
        pcm.sampleTime48k = kStart48k + pcmFrames;
        const int64_t length = block % 2 == 0 ? 480 : 5'000;
        for (int64_t index = 0; index < length; ++index, ++pcmFrames) {
            const auto sample = static_cast<int16_t>(
                8'000 * std::sin(2 * std::numbers::pi * 1'000 * pcmFrames / 48'000.0));
            pcm.interleaved.insert(pcm.interleaved.end(), static_cast<size_t>(channels), sample);
        }
        const HRESULT hr = encoder.encode(pcm, frames);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return encoder.drain(frames);
}

// Wine 10 registers none: the recording must then go on without sound and
// say why, so the factory's answer has to be a plain failure that names it.
TEST_F(MfAacEncoderTest, SaysSoWhenTheSystemHasNoAacEncoder) {
    if (RegisteredAacEncoders() > 0) {
        GTEST_SKIP() << "this system has an AAC encoder transform";
    }
    for (int32_t channels : {1, 2}) {
        std::unique_ptr<MfAacEncoder> encoder;
        EXPECT_EQ(MfAacEncoder::Open(channels, encoder), MF_E_TOPO_CODEC_NOT_FOUND) << channels;
        EXPECT_FALSE(encoder);
    }
}

TEST_F(MfAacEncoderTest, RefusesChannelCountsARecordingDoesNotHave) {
    for (int32_t channels : {0, 3, 6, -1}) {
        std::unique_ptr<MfAacEncoder> encoder;
        EXPECT_EQ(MfAacEncoder::Open(channels, encoder), E_INVALIDARG) << channels;
        EXPECT_FALSE(encoder);
    }
}

// Only where an encoder exists (Windows): a tone in uneven blocks, as the
// capture hands them over, comes out as frames one AAC frame apart from
// where the sound started, less the priming the format states.
TEST_F(MfAacEncoderTest, EncodesSoundIntoFramesTimedFromItsStart) {
    std::unique_ptr<MfAacEncoder> encoder;
    const HRESULT opened = MfAacEncoder::Open(2, encoder);
    if (opened == MF_E_TOPO_CODEC_NOT_FOUND) {
        GTEST_SKIP() << "no AAC encoder transform here";
    }
    ASSERT_EQ(opened, S_OK);
    const AacTrackFormat& format = encoder->format();
    EXPECT_EQ(format.channelCount, 2);
    EXPECT_EQ(format.audioSpecificConfig.size(), 2U);
    EXPECT_EQ(format.audioSpecificConfig, AacLcAudioSpecificConfig(2)) << "AAC-LC, 48 kHz, stereo";

    std::vector<EncodedAacFrame> frames;
    int64_t frame = 0;
    ASSERT_EQ(EncodeSeconds(*encoder, 2, 2, frames, frame), S_OK);

    const int64_t expected = (frame + format.primingSamples) / kAacFrameSamples;
    EXPECT_NEAR(static_cast<int64_t>(frames.size()), expected, 3);
    for (size_t index = 0; index < frames.size(); ++index) {
        EXPECT_FALSE(frames[index].frame.empty());
        EXPECT_LE(frames[index].frame.size(), 768U * 2);
        EXPECT_EQ(frames[index].sampleTime48k, kStart48k - int64_t{format.primingSamples} +
                                                   static_cast<int64_t>(index) * kAacFrameSamples);
    }
}

// Driving a transform that behaves as Microsoft's is documented to, which
// Wine does not have: the types it is given, the user data it states, the
// frames it hands out one by one while refusing input meanwhile, and the
// remainder at the drain.
TEST_F(MfAacEncoderTest, DrivesAnEncoderTransformAsDocumented) {
    struct Case {
        int32_t channels;
        std::vector<uint8_t> statedConfig;
        std::vector<uint8_t> expectedConfig;
    };
    const Case cases[] = {
        {2, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}},
        {1, {}, AacLcAudioSpecificConfig(1)},  // none stated: the plain one
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.channels);
        test_support::LocalFakeAacEncoder fake({test.statedConfig});
        ASSERT_TRUE(fake.registered());
        std::unique_ptr<MfAacEncoder> encoder;
        ASSERT_EQ(MfAacEncoder::Open(test.channels, encoder), S_OK);
        EXPECT_EQ(encoder->format().channelCount, test.channels);
        EXPECT_EQ(encoder->format().audioSpecificConfig, test.expectedConfig);
        EXPECT_EQ(encoder->format().averageBitrate, 128'000U);

        std::vector<EncodedAacFrame> frames;
        int64_t pcmFrames = 0;
        ASSERT_EQ(EncodeSeconds(*encoder, test.channels, 2, frames, pcmFrames), S_OK);
        // Whole frames of 1024 and the drained remainder.
        ASSERT_EQ(static_cast<int64_t>(frames.size()), (pcmFrames + 1'023) / 1'024);
        for (size_t index = 0; index < frames.size(); ++index) {
            ASSERT_EQ(frames[index].frame.size(), 5U);
            uint32_t madeAs = 0;
            std::memcpy(&madeAs, frames[index].frame.data(), 4);
            EXPECT_EQ(madeAs, index) << "in the order made";
            EXPECT_EQ(frames[index].frame[4], test.channels);
            EXPECT_EQ(frames[index].sampleTime48k,
                      kStart48k - int64_t{encoder->format().primingSamples} +
                          static_cast<int64_t>(index) * kAacFrameSamples);
        }
    }
}

TEST_F(MfAacEncoderTest, FailsWhenEveryEncoderRefusesTheFormat) {
    test_support::LocalFakeAacEncoder fake({{}, /*refuseInput=*/true});
    ASSERT_TRUE(fake.registered());
    std::unique_ptr<MfAacEncoder> encoder;
    const HRESULT hr = MfAacEncoder::Open(2, encoder);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(encoder);
}

TEST(AudioSpecificConfigFromUserData, TakesWhatFollowsThePayloadDescription) {
    struct Case {
        const char* what;
        std::vector<uint8_t> userData;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"stereo AAC-LC at 48 kHz",
         {0, 0, 0x29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x90},
         {0x11, 0x90}},
        {"the description alone", std::vector<uint8_t>(12, 0), {}},
        {"shorter than the description", {0x11, 0x90}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(AudioSpecificConfigFromUserData(test.userData), test.expected) << test.what;
    }
}

}  // namespace
}  // namespace kestrelia
