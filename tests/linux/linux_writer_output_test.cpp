// What a finished recording looks like to ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bgrx_picture.h"
#include "linux_writer.h"
#include "media_probe.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using namespace test_support;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int64_t k100nsPerMs = 10'000;

// Sample times as the engine stamps them: whole milliseconds, starting a few
// ms in; after frame 30 the recording is paused (the engine's clock stops, so
// the next time simply follows on), and after frame 60 the times leap two
// seconds ahead, as after a stall.
std::vector<int64_t> SampleTimesMs() {
    std::vector<int64_t> times;
    for (int i = 0; i <= 30; ++i) {
        times.push_back(5 + i * 1000 / 30);
    }
    for (int i = 1; i <= 30; ++i) {
        times.push_back(times[30] + i * 1000 / 30);
    }
    for (int i = 1; i <= 40; ++i) {
        times.push_back(times[60] + 2000 + i * 1000 / 30);
    }
    return times;
}

class FinishedRecording : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        directory_ = new ScratchDirectory();
        // A name outside ASCII proves the path reaches the file system intact.
        path_ = (directory_->path() / u8"Aufnahme ü 😀.mp4").string();
        const std::u16string path16 = (directory_->path() / u8"Aufnahme ü 😀.mp4").u16string();

        RecordingWriter writer(LinuxEncoders(), LinuxFiles());
        ASSERT_EQ(writer.open(path16, kWidth, kHeight), CaptureError::Ok);
        BgrxPicture picture(kWidth, kHeight);
        const std::vector<int64_t> times = SampleTimesMs();
        for (size_t i = 0; i < times.size(); ++i) {
            if (i == 31) {
                // Wall-clock time passing while paused must not show.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            picture.drawMovingBars(static_cast<int32_t>(i));
            ASSERT_EQ(writer.write(picture.view(), times[i] * k100nsPerMs), CaptureError::Ok);
        }
        ASSERT_EQ(writer.finish(), CaptureError::Ok);
    }

    static void TearDownTestSuite() {
        delete directory_;
        directory_ = nullptr;
    }

    static ScratchDirectory* directory_;
    static std::string path_;
};

ScratchDirectory* FinishedRecording::directory_ = nullptr;
std::string FinishedRecording::path_;

TEST_F(FinishedRecording, IsOneH264StreamWithTheAgreedFormat) {
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(path_)));
    EXPECT_EQ(ProbeStreamTypes(path_), std::vector<std::string>{"video"});

    const auto stream = ProbeVideoStream(path_);
    const std::pair<const char*, const char*> expected[] = {
        {"codec_name", "h264"},
        {"width", "320"},
        {"height", "240"},
        {"pix_fmt", "yuv420p"},
        {"sample_aspect_ratio", "1:1"},
        {"field_order", "progressive"},
        {"r_frame_rate", "30/1"},
        {"color_range", "tv"},
        {"color_space", "bt709"},
        {"color_transfer", "bt709"},
        {"color_primaries", "bt709"},
        {"nb_read_frames", "101"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(stream.count(key) ? stream.at(key) : "(missing)", value) << key;
    }
}

TEST_F(FinishedRecording, FollowsTheSampleTimesAcrossPauseAndLeap) {
    const std::vector<int64_t> times = SampleTimesMs();
    const std::vector<ProbedPacket> packets = ProbePackets(path_);
    ASSERT_EQ(packets.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(packets[i].ptsSeconds - packets[0].ptsSeconds, (times[i] - times[0]) / 1000.0,
                    0.0005)
            << "frame " << i;
    }
    const double expectedSeconds = (times.back() - times.front()) / 1000.0 + 1.0 / 30;
    EXPECT_NEAR(ProbeDurationSeconds(path_), expectedSeconds, 0.1);
}

TEST_F(FinishedRecording, DecodesWithoutComplaint) {
    EXPECT_EQ(DecodeComplaints(path_), "");
    EXPECT_EQ(GStreamerDemuxedFrames(path_), 101);
}

TEST_F(FinishedRecording, IsAnOrdinaryMp4WithASeekIndex) {
    const std::vector<std::string> boxes = TopLevelBoxTypes(path_);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 1);
    EXPECT_EQ(boxes.back(), "moov");

    // Keyframes come from stss: without it every frame would count as one.
    const std::vector<ProbedPacket> packets = ProbePackets(path_);
    ASSERT_FALSE(packets.empty());
    EXPECT_TRUE(packets.front().isKeyframe);
    size_t keyframes = 0;
    size_t sinceKeyframe = 0;
    for (const ProbedPacket& packet : packets) {
        sinceKeyframe = packet.isKeyframe ? 0 : sinceKeyframe + 1;
        keyframes += packet.isKeyframe ? 1 : 0;
        EXPECT_LT(sinceKeyframe, 30u);
    }
    EXPECT_GE(keyframes, 3u);
    EXPECT_LT(keyframes, packets.size() / 10);
}

TEST_F(FinishedRecording, SeeksToTheKeyframeBeforeATime) {
    // Frame 90, the last keyframe, shows at 5.0 s (pause and leap included).
    const ProbedPacket landed = ProbeFirstPacketAfterSeek(path_, 5.5);
    EXPECT_TRUE(landed.isKeyframe);
    EXPECT_NEAR(landed.ptsSeconds, 5.0, 0.001);
}

}  // namespace
}  // namespace kestrelia
