// The capture thread waits for the encoder rather than dropping frames.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "bgrx_picture.h"
#include "linux_writer.h"
#include "media_probe.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using namespace test_support;

// The test limits the queue to 4 frames and blocks the encoder with a promise. Writes must then
// stall at exactly 4 queued frames, and after release all 40 frames must reach the file with their
// times.
TEST(LinuxWriterQueue, SlowEncoderHoldsWriteBackAndLosesNothing) {
    ScratchDirectory directory;
    const std::string path = directory.file("clip.mp4");
    constexpr int32_t kCapacity = 4;
    constexpr int kFrames = 40;

    std::promise<void> encoderMayGo;
    // A shared_future lets the copy captured by the hook wait on the same promise each time it is
    // called.
    const std::shared_future<void> gate = encoderMayGo.get_future().share();
    RecordingWriterOptions options;
    options.queueCapacityFrames = kCapacity;
    // Every frame's encoding blocks here until encoderMayGo is set, so the queue can only fill.
    options.beforeEncodingFrame = [gate] { gate.wait(); };
    RecordingWriter writer(LinuxEncoders(), LinuxFiles(), options);
    ASSERT_EQ(writer.open(std::filesystem::path(path).u16string(), 320, 240), CaptureError::Ok);

    std::atomic<int> framesWritten{0};
    std::thread capture([&] {
        BgrxPicture picture(320, 240);
        for (int i = 0; i < kFrames; ++i) {
            picture.drawMovingBars(i);
            // The capture thread gives up at its first refused write, so framesWritten counts only
            // the writes that succeeded.
            if (writer.write(picture.view(), i * kSampleDuration100ns) != CaptureError::Ok) {
                return;
            }
            ++framesWritten;
        }
    });

    // With the encoder stuck on the first frame, the pool fills and the next
    // write waits.
    while (writer.queuedFrames() < kCapacity) {
        std::this_thread::yield();
    }
    // The pause gives a write that failed to block time to get through. Exactly 4 successful
    // writes show that the frame held by the encoder still counts toward queuedFrames.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(framesWritten.load(), kCapacity);
    EXPECT_EQ(writer.queuedFrames(), kCapacity);

    // Releasing the gate lets every waiting frame through, so the capture thread finishes its 40
    // writes and can be joined.
    encoderMayGo.set_value();
    capture.join();
    EXPECT_EQ(framesWritten.load(), kFrames);
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(writer.queuedFrames(), 0);

    const std::vector<ProbedPacket> packets = ProbePackets(path);
    ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        // Frame i must land at i/30 s within 1 ms, so no frame was dropped or shifted by the wait.
        EXPECT_NEAR(packets[i].ptsSeconds, i / 30.0, 0.001) << "frame " << i;
    }
}

// On Linux, getpriority with a thread id reports that one thread's nice value.
int ThisThreadsNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The encoder, and x264's threads that it starts, give way to the capture
// thread; the thread that writes frames keeps its priority.
TEST(LinuxWriterQueue, EncoderRunsBelowTheCaptureThreadsPriority) {
    ScratchDirectory directory;
    // -100 lies outside the nice range of -20 to 19, so a hook that never ran cannot pass.
    std::atomic<int> encoderNice{-100};
    RecordingWriterOptions options;
    options.beforeEncodingFrame = [&encoderNice] { encoderNice = ThisThreadsNice(); };
    RecordingWriter writer(LinuxEncoders(), LinuxFiles(), options);
    const int callerNice = ThisThreadsNice();
    ASSERT_EQ(writer.open(std::filesystem::path(directory.file("clip.mp4")).u16string(), 64, 48),
              CaptureError::Ok);
    BgrxPicture picture(64, 48);
    ASSERT_EQ(writer.write(picture.view(), 0), CaptureError::Ok);
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(ThisThreadsNice(), callerNice);
    // The encoder runs 5 steps nicer than the caller, capped at 19: a caller at 0 gives 5, and a
    // caller at 17 gives 19.
    EXPECT_EQ(encoderNice.load(), std::min(callerNice + 5, 19));
}

}  // namespace
}  // namespace kestrelia
