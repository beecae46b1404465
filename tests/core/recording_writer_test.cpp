// The recording pipeline with scripted encoders and files in memory: the
// capture thread waits for the writer rather than dropping, failures end the
// recording but keep what was written, finish and discard with pictures
// queued, the encoders' thread, and the sound's place beside the pictures.
#include "core/encode/recording_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <span>
#include <thread>

#include "core/audio/audio_input.h"
#include "mp4_table_reader.h"
#include "recording_fakes.h"

namespace kestrelia {
namespace {

using test_support::TrackIndexedSamples;
using test_support::TrackSampleDeltas;
using test_support::TrakPayload;
using testing::EncoderLog;
using testing::MemoryRecordingFiles;
using testing::ScriptedEncoders;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr auto kDeadline = std::chrono::seconds(60);
const std::u16string kPath = u"clip.mp4";

// Frame n is grey of its own shade, so that each picture's first luma
// sample says which frame it was.
class GreyFrames {
  public:
    FrameView frame(int n) {
        pixels_.assign(static_cast<size_t>(kWidth) * kHeight * 4, static_cast<uint8_t>(2 * n));
        return FrameView{pixels_.data(), kWidth, kHeight, kWidth * 4, RowOrder::TopDown};
    }
    // The luma the conversion gives frame n: limited range, BT.709.
    static uint8_t Luma(int n) { return static_cast<uint8_t>(16 + (2 * n * 219 + 127) / 255); }

  private:
    std::vector<uint8_t> pixels_;
};

int64_t FrameTime100ns(int n) {
    return n * kSampleDuration100ns;
}

// A one-way latch with a generous deadline: a test that never opens it
// fails instead of hanging.
class Gate {
  public:
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(opened_.wait_for(lock, kDeadline, [this] { return open_; }));
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The first luma sample of every picture in the finished file, in order.
std::vector<uint8_t> PictureLumas(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> lumas;
    for (const auto& sample : TrackIndexedSamples(TrakPayload(file, 0))) {
        lumas.push_back(file.at(sample.offset + sample.size - 1));
    }
    return lumas;
}

std::vector<uint8_t> Lumas(int from, int to) {
    std::vector<uint8_t> lumas;
    for (int n = from; n < to; ++n) {
        lumas.push_back(GreyFrames::Luma(n));
    }
    return lumas;
}

struct Pipeline {
    ScriptedEncoders encoders;
    MemoryRecordingFiles files;
    GreyFrames frames;

    RecordingWriter make(RecordingWriterOptions options = {}) {
        return RecordingWriter(encoders, files, std::move(options));
    }
};

TEST(RecordingWriter, EncodesOnItsOwnThreadAndWritesEveryPictureInOrder) {
    Pipeline pipeline;
    pipeline.encoders.pictures.heldBack = 5;
    {
        RecordingWriter writer(pipeline.encoders, pipeline.files);
        ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
        for (int n = 0; n < 40; ++n) {
            // Two frames may round to the same tick; the file's times still rise.
            const int64_t time100ns = n == 21 ? FrameTime100ns(20) + 1 : FrameTime100ns(n);
            ASSERT_EQ(writer.write(pipeline.frames.frame(n), time100ns + 5'000'000),
                      CaptureError::Ok);
        }
        ASSERT_EQ(writer.finish(), CaptureError::Ok);
        EXPECT_TRUE(writer.holdsPictures());
        EXPECT_FALSE(writer.outputMoved());
        EXPECT_EQ(writer.queuedFrames(), 0);
    }
    EncoderLog& log = pipeline.encoders.log;
    EXPECT_EQ(log.encodersAlive.load(), 0);
    EXPECT_EQ(log.scopesAlive.load(), 0);
    EXPECT_FALSE(log.encoderOutlivedScope);
    ASSERT_FALSE(log.threads.empty());
    for (const std::thread::id thread : log.threads) {
        EXPECT_EQ(thread, log.threads.front());
    }
    EXPECT_NE(log.threads.front(), std::this_thread::get_id());

    // Times start at the first picture and rise strictly.
    ASSERT_EQ(log.encodedTimes90k.size(), 40u);
    EXPECT_EQ(log.encodedTimes90k.front(), 0);
    for (size_t i = 1; i < log.encodedTimes90k.size(); ++i) {
        EXPECT_GT(log.encodedTimes90k[i], log.encodedTimes90k[i - 1]) << i;
    }
    EXPECT_EQ(log.encodedTimes90k[39], Ticks90kFrom100ns(FrameTime100ns(39)));

    const auto file = pipeline.files.contents(kPath);
    ASSERT_TRUE(file);
    EXPECT_EQ(PictureLumas(*file), Lumas(0, 40));
}

TEST(RecordingWriter, SlowEncoderMakesCaptureWaitWithinItsPoolAndLosesNothing) {
    Pipeline pipeline;
    Gate encoderMayGo;
    std::atomic<int> encodes{0};
    RecordingWriterOptions options;
    options.queueCapacityFrames = 3;
    options.beforeEncodingFrame = [&] {
        if (encodes++ == 0) {
            encoderMayGo.wait();
        }
    };
    RecordingWriter writer = pipeline.make(options);
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);

    std::atomic<int> written{0};
    std::atomic<int> mostQueued{0};
    std::thread capture([&] {
        GreyFrames frames;
        for (int n = 0; n < 60; ++n) {
            EXPECT_EQ(writer.write(frames.frame(n), FrameTime100ns(n)), CaptureError::Ok);
            mostQueued = std::max(mostQueued.load(), writer.queuedFrames());
            ++written;
        }
    });
    // The pool is full behind the held encoder; the capture thread waits.
    EXPECT_TRUE(WaitFor([&] { return writer.queuedFrames() == 3; }));
    EXPECT_LE(written.load(), 3);
    encoderMayGo.open();
    capture.join();
    ASSERT_EQ(writer.finish(), CaptureError::Ok);

    EXPECT_LE(mostQueued.load(), 3);
    EXPECT_EQ(pipeline.encoders.log.encodedLuma, Lumas(0, 60));
    EXPECT_EQ(PictureLumas(*pipeline.files.contents(kPath)), Lumas(0, 60));
}

struct FailureCase {
    const char* name;
    bool encoderFails;  // else the file does
    CaptureError failure;
};

class RecordingWriterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RecordingWriterFailure, EndsTheRecordingAndFinishKeepsWhatWasWritten) {
    const FailureCase& failureCase = GetParam();
    Pipeline pipeline;
    pipeline.encoders.pictures.keyInterval = 15;
    if (failureCase.encoderFails) {
        pipeline.encoders.pictures.failAt = 45;
        pipeline.encoders.pictures.failure = failureCase.failure;
    }
    RecordingWriterOptions options;
    std::atomic<int> encodes{0};
    options.beforeEncodingFrame = [&] {
        // Picture 45 closes the fragment of 30 to 44; the disk is full then.
        if (encodes++ == 45 && !failureCase.encoderFails) {
            pipeline.files.bytesOf(kPath)->failNextWrite = failureCase.failure;
        }
    };
    RecordingWriter writer = pipeline.make(options);
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    CaptureError error = CaptureError::Ok;
    int n = 0;
    for (; n < 1000 && error == CaptureError::Ok; ++n) {
        error = writer.write(pipeline.frames.frame(n % 100), FrameTime100ns(n));
    }
    EXPECT_EQ(error, failureCase.failure) << "after " << n << " frames";
    EXPECT_EQ(writer.write(pipeline.frames.frame(0), FrameTime100ns(n)), failureCase.failure);
    EXPECT_EQ(writer.finish(), failureCase.failure);

    // The fragments before the failure make an ordinary file.
    const auto file = pipeline.files.contents(kPath);
    ASSERT_TRUE(file);
    const size_t kept = failureCase.encoderFails ? 45 : 30;
    EXPECT_EQ(PictureLumas(*file), Lumas(0, static_cast<int>(kept)));
    EXPECT_EQ(pipeline.encoders.log.encodersAlive.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, RecordingWriterFailure,
                         ::testing::Values(FailureCase{"Encoder", true,
                                                       CaptureError::EncoderUnavailable},
                                           FailureCase{"DiskFull", false, CaptureError::DiskFull}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingWriter, AFrameOfAnotherSizeEndsTheRecordingButKeepsItsPictures) {
    Pipeline pipeline;
    RecordingWriter writer = pipeline.make();
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    for (int n = 0; n < 20; ++n) {
        ASSERT_EQ(writer.write(pipeline.frames.frame(n), FrameTime100ns(n)), CaptureError::Ok);
    }
    std::vector<uint8_t> wide(static_cast<size_t>(kWidth) * 2 * kHeight * 4);
    const FrameView other{wide.data(), kWidth * 2, kHeight, kWidth * 8, RowOrder::TopDown};
    EXPECT_EQ(writer.write(other, FrameTime100ns(20)), CaptureError::WriteFailed);
    EXPECT_EQ(writer.write(pipeline.frames.frame(21), FrameTime100ns(21)),
              CaptureError::WriteFailed);
    EXPECT_EQ(writer.finish(), CaptureError::WriteFailed);
    EXPECT_EQ(PictureLumas(*pipeline.files.contents(kPath)), Lumas(0, 20));
}

TEST(RecordingWriter, FinishWritesEveryPictureStillQueuedOrInsideTheEncoder) {
    Pipeline pipeline;
    pipeline.encoders.pictures.heldBack = 3;
    Gate finishing;
    std::atomic<int> encodes{0};
    RecordingWriterOptions options;
    options.queueCapacityFrames = 8;
    options.beforeEncodingFrame = [&] {
        if (encodes++ == 0) {
            finishing.wait();
        }
    };
    RecordingWriter writer = pipeline.make(options);
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    for (int n = 0; n < 8; ++n) {
        ASSERT_EQ(writer.write(pipeline.frames.frame(n), FrameTime100ns(n)), CaptureError::Ok);
    }
    EXPECT_EQ(writer.queuedFrames(), 8);
    finishing.open();
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(PictureLumas(*pipeline.files.contents(kPath)), Lumas(0, 8));
    // The last picture lasts a frame, as all the others.
    const std::vector<uint32_t> deltas =
        TrackSampleDeltas(TrakPayload(*pipeline.files.contents(kPath), 0));
    ASSERT_EQ(deltas.size(), 8u);
    EXPECT_EQ(deltas.back(), 3000u);
}

TEST(RecordingWriter, DiscardBehindAHeldEncoderDropsWhatIsQueuedAndLeavesNoFile) {
    Pipeline pipeline;
    Gate encoderMayGo;
    RecordingWriterOptions options;
    options.queueCapacityFrames = 4;
    std::atomic<int> encodes{0};
    std::atomic<bool> holding{false};
    options.beforeEncodingFrame = [&] {
        if (encodes++ == 0) {
            holding = true;
            encoderMayGo.wait();
        }
    };
    RecordingWriter writer = pipeline.make(options);
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(writer.write(pipeline.frames.frame(n), FrameTime100ns(n)), CaptureError::Ok);
    }
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
    // A capture thread waiting for room is woken by the discard, which
    // shows it has stopped the queue before the encoder is let go. (The
    // engine never writes and discards at once; here it only tells when.)
    std::future<CaptureError> waiting = std::async(std::launch::async, [&] {
        GreyFrames frames;
        return writer.write(frames.frame(4), FrameTime100ns(4));
    });
    std::future<void> discarded = std::async(std::launch::async, [&] { writer.discard(); });
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(waiting.get(), CaptureError::WriteFailed);
    encoderMayGo.open();
    ASSERT_EQ(discarded.wait_for(kDeadline), std::future_status::ready);

    EXPECT_EQ(pipeline.encoders.log.picturesEncoded.load(), 1);
    EXPECT_EQ(pipeline.encoders.log.encodersAlive.load(), 0);
    EXPECT_EQ(pipeline.files.fileCount(), 0u);
    EXPECT_EQ(writer.finish(), CaptureError::WriteFailed);

    // The writer takes the next recording as a new one.
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    ASSERT_EQ(writer.write(pipeline.frames.frame(9), 0), CaptureError::Ok);
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(PictureLumas(*pipeline.files.contents(kPath)), Lumas(9, 10));
}

TEST(RecordingWriter, StoppedBeforeItsFirstPictureLeavesNoFile) {
    Pipeline pipeline;
    pipeline.encoders.pictures.heldBack = 46;  // an encoder that holds a second and a half back
    pipeline.encoders.pictures.failAt = 10;
    RecordingWriter writer = pipeline.make();
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    EXPECT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(pipeline.files.fileCount(), 0u);

    // Failed before any picture came out: nothing to keep either.
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    CaptureError error = CaptureError::Ok;
    for (int n = 0; n < 100 && error == CaptureError::Ok; ++n) {
        error = writer.write(pipeline.frames.frame(n), FrameTime100ns(n));
    }
    EXPECT_EQ(writer.finish(), CaptureError::EncoderUnavailable);
    EXPECT_EQ(pipeline.files.fileCount(), 0u);
}

TEST(RecordingWriter, OpenFailuresLeaveNoFileAndNoEncoder) {
    {
        Pipeline pipeline;
        pipeline.encoders.pictures.unavailable = true;
        RecordingWriter writer = pipeline.make();
        EXPECT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::EncoderUnavailable);
        EXPECT_EQ(pipeline.files.created, 0);
    }
    {
        Pipeline pipeline;
        RecordingWriter writer = pipeline.make();
        EXPECT_EQ(writer.open(kPath, 15, kHeight), CaptureError::EncoderUnavailable);
        EXPECT_EQ(pipeline.files.created, 0);
        pipeline.files.put(kPath);
        EXPECT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::OutputExists);
        EXPECT_EQ(pipeline.encoders.log.encodersAlive.load(), 0);
        EXPECT_EQ(pipeline.encoders.log.scopesAlive.load(), 0);
        EXPECT_EQ(writer.write(pipeline.frames.frame(0), 0), CaptureError::WriteFailed);
        // A retry under another name goes ahead.
        ASSERT_EQ(writer.open(u"other.mp4", kWidth, kHeight), CaptureError::Ok);
        writer.discard();
        EXPECT_EQ(pipeline.files.fileCount(), 1u);
    }
}

TEST(RecordingWriter, FinishedReplacementWaitsToTakeItsTargetsPlaceOrToBeDiscarded) {
    Pipeline pipeline;
    pipeline.files.put(kPath);
    const auto original = pipeline.files.contents(kPath);
    RecordingWriter writer = pipeline.make();
    for (const bool move : {false, true}) {
        ASSERT_EQ(writer.openReplacing(kPath, kWidth, kHeight), CaptureError::Ok);
        for (int n = 0; n < 5; ++n) {
            ASSERT_EQ(writer.write(pipeline.frames.frame(n), FrameTime100ns(n)), CaptureError::Ok);
        }
        ASSERT_EQ(writer.finish(), CaptureError::Ok);
        EXPECT_EQ(pipeline.files.contents(kPath), original);
        if (move) {
            ASSERT_EQ(writer.moveOverTarget(), CaptureError::Ok);
            EXPECT_EQ(PictureLumas(*pipeline.files.contents(kPath)), Lumas(0, 5));
            EXPECT_EQ(writer.moveOverTarget(), CaptureError::WriteFailed);
            writer.discard();  // of nothing now: the file is in place
            EXPECT_TRUE(pipeline.files.contents(kPath));
        } else {
            writer.discard();
            EXPECT_EQ(pipeline.files.contents(kPath), original);
        }
    }
}

TEST(RecordingWriter, SaysWhenTheFileWasMovedWhileRecorded) {
    Pipeline pipeline;
    RecordingWriter writer = pipeline.make();
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    ASSERT_EQ(writer.write(pipeline.frames.frame(0), 0), CaptureError::Ok);
    pipeline.files.moveAway(kPath);
    EXPECT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_TRUE(writer.outputMoved());
}

// Sound the test delivers itself, as an input's thread would.
class HandFedInput final : public AudioInput {
  public:
    int32_t channelCount() const override { return 1; }
    bool start(SharedAudioTimeline& timeline) override {
        timeline_ = &timeline;
        return true;
    }
    void stop() override { timeline_ = nullptr; }
    SharedAudioTimeline* timeline_ = nullptr;
};

TEST(RecordingWriter, SoundGoesInOnlyOnceAPictureIsInTheFileAndStartsWithIt) {
    Pipeline pipeline;
    // An encoder that holds a second of pictures back and makes fragments
    // close every half second: sound handed to the file before the first
    // picture is out would wait too long and be lost.
    pipeline.encoders.pictures.heldBack = 30;
    pipeline.encoders.pictures.maxFragmentSpan90k = kVideoTimescale / 2;
    auto ownedInput = std::make_unique<HandFedInput>();
    HandFedInput& input = *ownedInput;
    RecordingWriter writer = pipeline.make();
    writer.setAudioInput(std::move(ownedInput));
    ASSERT_EQ(writer.open(kPath, kWidth, kHeight), CaptureError::Ok);
    writer.recordingClockStarted(0);
    ASSERT_NE(input.timeline_, nullptr);

    // The first picture comes half a second after the clock started; sound
    // from before it is not the file's.
    constexpr int64_t kFirst100ns = 5'000'000;
    constexpr int kPictures = 90;
    const std::vector<int16_t> tone(1600, 1000);  // a frame's worth at 48 kHz
    for (int n = 0; n < kPictures + 15; ++n) {
        input.timeline_->capture(tone, n * 33'333);
        if (n >= 15) {
            const int picture = n - 15;
            ASSERT_EQ(
                writer.write(pipeline.frames.frame(picture), kFirst100ns + FrameTime100ns(picture)),
                CaptureError::Ok);
        }
    }
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(writer.audioOutcome(), AudioOutcome::Recorded);

    const std::vector<uint8_t> file = *pipeline.files.contents(kPath);
    EXPECT_EQ(PictureLumas(file), Lumas(0, kPictures));
    const std::span<const uint8_t> soundTrak = TrakPayload(file, 1);
    const auto frames = TrackIndexedSamples(soundTrak);
    ASSERT_FALSE(frames.empty());
    // The first frame kept is the one the first picture falls in, or the next.
    const auto timeOf = [&](const test_support::IndexedSample& sample) {
        int64_t time = 0;
        for (size_t i = 0; i < 8; ++i) {
            time |= static_cast<int64_t>(file.at(sample.offset + i)) << (8 * i);
        }
        return time;
    };
    const int64_t first48k = kFirst100ns * 48 / 10'000;
    EXPECT_NEAR(static_cast<double>(timeOf(frames.front())), static_cast<double>(first48k),
                static_cast<double>(kAacFrameSamples));
    // Nothing lost on the way: as long as the pictures, within a frame.
    int64_t soundSamples = 0;
    for (const uint32_t delta : TrackSampleDeltas(soundTrak)) {
        soundSamples += delta;
    }
    const int64_t pictures48k = int64_t{kPictures} * kSampleDuration100ns * 48 / 10'000;
    EXPECT_NEAR(static_cast<double>(soundSamples), static_cast<double>(pictures48k),
                2.0 * kAacFrameSamples);
}

}  // namespace
}  // namespace kestrelia
