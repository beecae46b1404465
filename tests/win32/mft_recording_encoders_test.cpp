#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <thread>
#include <vector>

#include "fake_aac_transform.h"
#include "mf_test_session.h"
#include "win32/capture/mft_recording_encoders.h"

namespace kestrelia {
namespace {

using MftRecordingEncodersTest = test_support::MediaFoundationTest;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// A grey NV12 picture in memory of its own.
struct GreyPicture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kWidth * kHeight * 3 / 2, 128);
    YuvPicture picture{bytes.data(),
                       kWidth,
                       bytes.data() + kWidth* kHeight,
                       bytes.data() + kWidth* kHeight + 1,
                       kWidth,
                       ChromaLayout::Interleaved,
                       kWidth,
                       kHeight};
};

PcmBlock Silence(int64_t sampleTime48k, int32_t channels) {
    return {sampleTime48k, std::vector<int16_t>(size_t{kAacFrameSamples} * channels, 0)};
}

// Whether the calling thread has COM in the multithreaded apartment: asking
// for it again then says it was there already.
bool InMultithreadedApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr)) {
        CoUninitialize();
    }
    return hr == S_FALSE;
}

// Whether the calling thread has no COM at all: it may then enter any apartment.
bool OutsideEveryApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) {
        CoUninitialize();
    }
    return hr == S_OK;
}

// The pipeline's writer thread, which starts with nothing: it enters its
// own apartment below normal priority, makes, uses and lets go of both
// encoders there, and leaves both as it ends.
TEST_F(MftRecordingEncodersTest, AWriterThreadEncodesInAnApartmentItEntersAndLeaves) {
    test_support::LocalFakeAacEncoder fakeAac({});
    ASSERT_TRUE(fakeAac.registered());
    MftRecordingEncoders encoders;
    struct Seen {
        bool bareAtFirst = false;
        bool inApartment = false;
        int priority = THREAD_PRIORITY_ERROR_RETURN;
        int priorityAtEnd = THREAD_PRIORITY_ERROR_RETURN;
        CaptureError pictureOpened = CaptureError::WriteFailed;
        int pictures = 0;
        bool soundOpened = false;
        std::vector<int64_t> soundTimes48k;
        bool bareAtEnd = false;
    } seen;
    std::thread writer([&] {
        seen.bareAtFirst = OutsideEveryApartment();
        {
            const std::unique_ptr<WriterThreadScope> scope = encoders.enterWriterThread();
            seen.inApartment = InMultithreadedApartment();
            seen.priority = GetThreadPriority(GetCurrentThread());
            const std::unique_ptr<PictureEncoder> pictures =
                encoders.openPictureEncoder(kWidth, kHeight, seen.pictureOpened);
            if (pictures) {
                const EncodedPictureSink count = [&](const H264Sample&) {
                    ++seen.pictures;
                    return CaptureError::Ok;
                };
                const GreyPicture grey;
                for (int i = 0; i < 30; ++i) {
                    pictures->encode(grey.picture, i * 3'000, count);
                }
                pictures->drain(count);
            }
            const std::unique_ptr<SoundEncoder> sound = encoders.openSoundEncoder(2);
            seen.soundOpened = sound != nullptr;
            if (sound) {
                const EncodedSoundSink times = [&](const AacSample& frame) {
                    seen.soundTimes48k.push_back(frame.sampleTime48k);
                    return CaptureError::Ok;
                };
                sound->encode(Silence(4'800, 2), times);
                sound->encode(Silence(4'800 + kAacFrameSamples, 2), times);
                sound->drain(times);
            }
        }
        seen.bareAtEnd = OutsideEveryApartment();
        seen.priorityAtEnd = GetThreadPriority(GetCurrentThread());
    });
    writer.join();

    EXPECT_TRUE(seen.bareAtFirst);
    EXPECT_TRUE(seen.inApartment);
    EXPECT_EQ(seen.priority, THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(seen.priorityAtEnd, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(seen.pictureOpened, CaptureError::Ok);
    EXPECT_EQ(seen.pictures, 30);
    ASSERT_TRUE(seen.soundOpened);
    const int64_t start = 4'800 - kAacFrameSamples;  // less the priming
    EXPECT_EQ(seen.soundTimes48k, (std::vector<int64_t>{start, start + kAacFrameSamples}));
    EXPECT_TRUE(seen.bareAtEnd);
}

TEST_F(MftRecordingEncodersTest, SaysWhyThereIsNoEncoder) {
    MftRecordingEncoders encoders;
    for (const auto& [width, height] : {std::pair{321, 240}, {320, 0}}) {
        CaptureError error = CaptureError::Ok;
        EXPECT_EQ(encoders.openPictureEncoder(width, height, error), nullptr);
        EXPECT_EQ(error, CaptureError::EncoderUnavailable) << width << "x" << height;
    }
    // Wine 10 has no AAC encoder at all; no system has one for 3 channels.
    EXPECT_EQ(encoders.openSoundEncoder(3), nullptr);
}

// The sink is the file: once it refuses a frame the call ends with its reason.
TEST_F(MftRecordingEncodersTest, SoundEndsWithTheSinksFailure) {
    test_support::LocalFakeAacEncoder fakeAac({});
    ASSERT_TRUE(fakeAac.registered());
    MftRecordingEncoders encoders;
    const std::unique_ptr<SoundEncoder> sound = encoders.openSoundEncoder(1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->trackFormat().channelCount, 1);
    int calls = 0;
    const EncodedSoundSink diskFull = [&](const AacSample&) {
        ++calls;
        return CaptureError::DiskFull;
    };
    PcmBlock twoFrames = Silence(0, 1);
    twoFrames.interleaved.resize(twoFrames.interleaved.size() * 2);
    sound->encode(twoFrames, [](const AacSample&) { return CaptureError::Ok; });
    EXPECT_EQ(sound->encode(twoFrames, diskFull), CaptureError::DiskFull);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrelia
