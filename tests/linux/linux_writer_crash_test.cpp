// A recording killed outright still plays, up to shortly before the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;

// Shared with the recording child: the last frame it handed to write.
struct CrashProbe {
    std::atomic<int> lastFrameHandedOver{-1};
};

[[noreturn]] void RecordUntilKilled(const std::string& path, CrashProbe& probe) {
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    if (writer.open(std::filesystem::path(path).u16string(), kWidth, kHeight) != CaptureError::Ok) {
        _exit(1);
    }
    BgrxPicture picture(kWidth, kHeight);
    // Twice real time: crash safety must not lean on a leisurely pace.
    for (int i = 0; i < 30 * 60; ++i) {
        picture.drawMovingBars(i);
        probe.lastFrameHandedOver.store(i);
        if (writer.write(picture.view(), i * kSampleDuration100ns) != CaptureError::Ok) {
            _exit(2);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(16'667));
    }
    _exit(3);  // never reached: the parent kills long before
}

class KilledRecording : public ::testing::TestWithParam<int> {};

TEST_P(KilledRecording, PlaysUpToAboutTwoSecondsBeforeTheKill) {
    const int killAfterFrame = GetParam();
    ScratchDirectory directory;
    const std::string path = directory.file("killed.mp4");

    void* shared = mmap(nullptr, sizeof(CrashProbe), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    CrashProbe* probe = new (shared) CrashProbe;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordUntilKilled(path, *probe);
    }
    while (probe->lastFrameHandedOver.load() < killAfterFrame) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the recording ended by itself";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const double lastHandedOverSeconds = probe->lastFrameHandedOver.load() / 30.0;
    munmap(shared, sizeof(CrashProbe));

    // What players get: the frames ffprobe can decode. Killed early, the
    // file may hold only its header: still a valid, empty video.
    const auto stream = ProbeVideoStream(path);
    ASSERT_EQ(stream.count("codec_name") ? stream.at("codec_name") : "", "h264")
        << "ffprobe cannot read the file";
    const std::string frameCount = stream.at("nb_read_frames");
    const int decodedFrames = frameCount == "N/A" ? 0 : std::stoi(frameCount);
    const double playableSeconds = decodedFrames / 30.0;
    EXPECT_LE(lastHandedOverSeconds - playableSeconds, 2.0)
        << "last frame handed over at " << lastHandedOverSeconds << " s, playable up to "
        << playableSeconds << " s";
    const std::vector<ProbedPacket> packets = ProbePackets(path);
    ASSERT_EQ(packets.size(), static_cast<size_t>(decodedFrames));
    if (decodedFrames > 0) {
        EXPECT_EQ(GStreamerDemuxedFrames(path), decodedFrames);
    }
    if (!packets.empty()) {
        EXPECT_NEAR(packets.back().ptsSeconds, (decodedFrames - 1) / 30.0, 0.001);
    }
}

// Before the first fragment is out, just after a keyframe, and between two.
INSTANTIATE_TEST_SUITE_P(AtSeveralPoints, KilledRecording, ::testing::Values(40, 61, 95));

}  // namespace
}  // namespace kestrelia
