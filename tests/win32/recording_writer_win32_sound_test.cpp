// The writer's sound track, with a stand-in input that the test feeds a
// tone on the recording's clock, and the stand-in AAC encoder transform
// that the test process registers (Wine has none of its own).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <vector>

#include "core/encode/recording_writer.h"
#include "fake_aac_transform.h"
#include "mf_test_session.h"
#include "mp4_table_reader.h"
#include "scratch_folder.h"
#include "windows_recording_parts.h"

namespace kestrelia {
namespace {

using test_support::ScratchFolder;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
// Where the recording clock starts, on the steady clock's milliseconds.
constexpr int64_t kClockStartMs = 7'000'000;

// A sound input that captures what the test feeds it: a 1 kHz tone, in
// 10 ms blocks, each timed where it was "captured".
class ToneInput final : public AudioInput {
  public:
    int32_t channelCount() const override { return 1; }
    bool start(SharedAudioTimeline& timeline) override {
        timeline_ = &timeline;
        fedUntilUs_ = kClockStartMs * 1000;
        return true;
    }
    void stop() override { ++stops_; }

    void feedUntil(int64_t untilUs) {
        ASSERT_NE(timeline_, nullptr) << "started by the recording clock";
        constexpr int64_t kBlockFrames = 480;
        std::vector<int16_t> block(kBlockFrames);
        while (fedUntilUs_ + 10'000 <= untilUs) {
            for (int16_t& sample : block) {
                sample = static_cast<int16_t>(
                    8000 * std::sin(2 * std::numbers::pi * 1000 * frame_++ / 48'000.0));
            }
            timeline_->capture(block, fedUntilUs_);
            fedUntilUs_ += 10'000;
        }
    }
    void fail(int64_t atUs) { timeline_->inputFailed(atUs); }
    int stops() const { return stops_; }

  private:
    SharedAudioTimeline* timeline_ = nullptr;
    int64_t fedUntilUs_ = 0;
    int64_t frame_ = 0;
    int stops_ = 0;
};

std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Track {
    uint32_t handler = 0;
    uint32_t timescale = 0;
    int64_t durationUs = 0;
    size_t samples = 0;
};

// The traks of a finished file: what they hold and how long their samples last.
std::vector<Track> TracksOf(const std::vector<uint8_t>& bytes) {
    std::vector<Track> tracks;
    for (size_t index = 0;; ++index) {
        const std::span<const uint8_t> trak = test_support::TrakPayload(bytes, index);
        if (trak.empty()) {
            return tracks;
        }
        Track track;
        track.handler =
            test_support::Mp4Fields(test_support::FindMp4Path(trak, {"mdia", "hdlr"}))[1];
        track.timescale =
            test_support::Mp4Fields(test_support::FindMp4Path(trak, {"mdia", "mdhd"}))[2];
        int64_t ticks = 0;
        for (const uint32_t delta : test_support::TrackSampleDeltas(trak)) {
            ticks += delta;
            ++track.samples;
        }
        track.durationUs = track.timescale > 0 ? ticks * 1'000'000 / track.timescale : 0;
        tracks.push_back(track);
    }
}

constexpr uint32_t kVideoHandler = 0x76696465;  // 'vide'
constexpr uint32_t kSoundHandler = 0x736f756e;  // 'soun'

// Drives the writer as the engine does: the recording clock starts, then a
// frame every 33 ms, the sound captured meanwhile fed to the input first. A
// pause after frame pauseAfter leaves pauseMs out of the recording clock,
// while the input goes on capturing.
struct Take {
    int frames = 90;
    int pauseAfter = -1;
    int64_t pauseMs = 0;
    int failAfter = -1;  // the input fails after this frame
};

void Record(RecordingWriter& writer, ToneInput* input, const Take& take) {
    writer.recordingClockStarted(kClockStartMs);
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    int64_t pausedMs = 0;
    for (int i = 0; i < take.frames; ++i) {
        const int64_t recordingMs = int64_t{i} * 33;
        const int64_t wallMs = kClockStartMs + recordingMs + pausedMs;
        if (input != nullptr) {
            input->feedUntil(wallMs * 1000);
        }
        for (size_t p = 0; p < pixels.size(); ++p) {
            pixels[p] = static_cast<uint8_t>(p / 4 % kWidth + i * 4);
        }
        ASSERT_EQ(writer.write({pixels.data(), kWidth, kHeight, kWidth * 4, RowOrder::BottomUp},
                               recordingMs * 10'000),
                  CaptureError::Ok)
            << i;
        if (i == take.pauseAfter) {
            writer.recordingPaused(wallMs + 10);
            if (input != nullptr) {
                input->feedUntil((wallMs + 10 + take.pauseMs) * 1000);
            }
            writer.recordingResumed(wallMs + 10 + take.pauseMs);
            pausedMs += take.pauseMs;
        }
        if (i == take.failAfter && input != nullptr) {
            input->fail(wallMs * 1000);
        }
    }
    if (input != nullptr) {
        input->feedUntil((kClockStartMs + int64_t{take.frames} * 33 + pausedMs) * 1000);
    }
}

using RecordingWriterWin32SoundTest = test_support::MediaFoundationTest;

// A recording with sound, with and without a pause: the tracks last as long
// as each other, so a pause left out the same span of both.
TEST_F(RecordingWriterWin32SoundTest, RecordsTheSoundBesideThePicturesAcrossAPause) {
    test_support::LocalFakeAacEncoder aac({{0x11, 0x88}});
    ASSERT_TRUE(aac.registered());
    const Take takes[] = {{90}, {90, 30, 1000}};
    for (const Take& take : takes) {
        SCOPED_TRACE(take.pauseMs);
        ScratchFolder folder;
        const std::filesystem::path path = folder.file(u"take.mp4");
        test_support::WindowsRecordingParts parts;
        RecordingWriter writer(parts.encoders, parts.files);
        auto owned = std::make_unique<ToneInput>();
        ToneInput* input = owned.get();
        writer.setAudioInput(std::move(owned));
        ASSERT_EQ(writer.open(path.u16string(), kWidth, kHeight), CaptureError::Ok);
        EXPECT_EQ(writer.audioOutcome(), AudioOutcome::Recorded);
        ASSERT_NO_FATAL_FAILURE(Record(writer, input, take));
        ASSERT_EQ(writer.finish(), CaptureError::Ok);
        EXPECT_EQ(writer.audioOutcome(), AudioOutcome::Recorded);

        const std::vector<Track> tracks = TracksOf(ReadWhole(path));
        ASSERT_EQ(tracks.size(), 2U);
        EXPECT_EQ(tracks[0].handler, kVideoHandler);
        EXPECT_EQ(tracks[0].samples, size_t(take.frames));
        EXPECT_EQ(tracks[1].handler, kSoundHandler);
        EXPECT_EQ(tracks[1].timescale, 48'000U);
        EXPECT_NEAR(tracks[1].durationUs, tracks[0].durationUs, 50'000);
    }
}

// Whatever becomes of the sound, the pictures are all there.
TEST_F(RecordingWriterWin32SoundTest, RecordsThePicturesWhenTheSoundCannotBeHad) {
    struct Case {
        const char* name;
        bool encoder;
        int failAfter;
        AudioOutcome outcome;
        size_t tracks;
    };
    const Case cases[] = {
        {"no AAC encoder", false, -1, AudioOutcome::EncoderUnavailable, 1},
        {"input unplugged", true, 45, AudioOutcome::InputFailed, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<test_support::LocalFakeAacEncoder> aac;
        if (test.encoder) {
            aac.emplace(test_support::FakeAacBehaviour{});
            ASSERT_TRUE(aac->registered());
        }
        ScratchFolder folder;
        const std::filesystem::path path = folder.file(u"take.mp4");
        test_support::WindowsRecordingParts parts;
        RecordingWriter writer(parts.encoders, parts.files);
        auto owned = std::make_unique<ToneInput>();
        ToneInput* input = owned.get();
        writer.setAudioInput(std::move(owned));
        ASSERT_EQ(writer.open(path.u16string(), kWidth, kHeight), CaptureError::Ok);
        ASSERT_NO_FATAL_FAILURE(
            Record(writer, test.encoder ? input : nullptr, {90, -1, 0, test.failAfter}));
        ASSERT_EQ(writer.finish(), CaptureError::Ok);
        EXPECT_EQ(writer.audioOutcome(), test.outcome);
        EXPECT_GE(input->stops(), 1) << "the device is let go";

        const std::vector<Track> tracks = TracksOf(ReadWhole(path));
        ASSERT_EQ(tracks.size(), test.tracks);
        EXPECT_EQ(tracks[0].samples, 90U);
        if (test.tracks == 2) {
            // The sound ends where the input failed, not padded to the end.
            EXPECT_NEAR(tracks[1].durationUs, 45 * 33'000, 50'000);
        }
    }
}

TEST_F(RecordingWriterWin32SoundTest, WithoutAnInputTheFileHasNoSoundTrack) {
    test_support::LocalFakeAacEncoder aac({});
    ScratchFolder folder;
    const std::filesystem::path path = folder.file(u"take.mp4");
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    ASSERT_EQ(writer.open(path.u16string(), kWidth, kHeight), CaptureError::Ok);
    ASSERT_NO_FATAL_FAILURE(Record(writer, nullptr, {30}));
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(writer.audioOutcome(), AudioOutcome::None);
    EXPECT_EQ(TracksOf(ReadWhole(path)).size(), 1U);
}

}  // namespace
}  // namespace kestrelia
