// The sound track's timing rules on simulated devices: each captured frame
// carries its own number, so where it lands in the output shows how far it
// is from its place on the recording clock.
#include "core/audio/audio_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/audio/shared_audio_timeline.h"

namespace kestrelia {
namespace {

constexpr int64_t kStartUs = 5'000'000;
constexpr int64_t kRate = kRecordingSampleRate;
constexpr int64_t kFortyMsFrames = kRate / 25;

// Device frame d as two nonzero samples, so silence and each frame's number
// can be told apart in the output.
int16_t Low(int64_t d) {
    return static_cast<int16_t>((d & 0x3FFF) + 1);
}
int16_t High(int64_t d) {
    return static_cast<int16_t>((d >> 14) + 1);
}
int64_t DeviceFrame(int16_t low, int16_t high) {
    return int64_t{high - 1} << 14 | (low - 1);
}

// A stereo input whose clock runs ppm fast (or slow), delivering blocks of
// blockFrames stamped with the time of their first frame, give or take a
// jitter of up to jitterUs.
struct SimulatedDevice {
    int64_t ppm = 0;
    int64_t jitterUs = 0;
    size_t blockFrames = 480;
    int64_t nextFrame = 0;
    unsigned seed = 1;
    std::vector<int64_t> blockJittersUs;

    // The monotonic time at which device frame d was captured.
    int64_t timeOf(int64_t d) const {
        return kStartUs + d * 1'000'000 / (kRate + kRate * ppm / 1'000'000);
    }
    // The time the capture clock said frame d was captured, which is all
    // that anyone knows of it: its block's stamp and its place in the block.
    int64_t stampOf(int64_t d) const {
        const int64_t first = d / static_cast<int64_t>(blockFrames) * blockFrames;
        return timeOf(first) + blockJittersUs.at(static_cast<size_t>(first) / blockFrames) +
               (d - first) * 1'000'000 / kRate;
    }

    // Delivers every block captured before untilUs.
    void deliverUntil(AudioTimeline& timeline, int64_t untilUs) {
        while (timeOf(nextFrame) < untilUs) {
            std::vector<int16_t> block;
            for (size_t i = 0; i < blockFrames; ++i) {
                block.push_back(Low(nextFrame + static_cast<int64_t>(i)));
                block.push_back(High(nextFrame + static_cast<int64_t>(i)));
            }
            seed = seed * 1103515245 + 12345;
            const int64_t jitter =
                jitterUs == 0 ? 0 : static_cast<int64_t>(seed >> 8) % (2 * jitterUs + 1) - jitterUs;
            blockJittersUs.push_back(jitter);
            timeline.capture(block, timeOf(nextFrame) + jitter);
            nextFrame += static_cast<int64_t>(blockFrames);
        }
    }
};

// Appends what the timeline has in blocks of frames to the stereo output,
// each block starting where the output ends.
void TakeAll(AudioTimeline& timeline, std::vector<int16_t>& output, size_t frames = 1024) {
    while (auto block = timeline.take(frames)) {
        ASSERT_EQ(block->sampleTime48k, static_cast<int64_t>(output.size() / 2));
        output.insert(output.end(), block->interleaved.begin(), block->interleaved.end());
    }
}

struct Pause {
    int64_t startUs;
    int64_t endUs;
};

// Where a frame captured at timeUs belongs on the recording clock, or -1
// when a pause leaves it out.
int64_t ExpectedFrame(int64_t timeUs, const std::vector<Pause>& pauses) {
    int64_t pausedUs = 0;
    for (const Pause& pause : pauses) {
        if (timeUs >= pause.startUs && timeUs < pause.endUs) {
            return -1;
        }
        if (timeUs >= pause.endUs) {
            pausedUs += pause.endUs - pause.startUs;
        }
    }
    return (timeUs - kStartUs - pausedUs) * kRate / 1'000'000;
}

// Over four minutes, whatever the device's clock and however its times
// jitter, every frame of sound lands within 40 ms of its place on the
// recording clock, sound captured during a pause is left out, and the track
// ends where the pictures end.
TEST(AudioTimeline, KeepsSoundWithin40MsOfTheRecordingClock) {
    struct Case {
        const char* name;
        int64_t ppm;
        int64_t jitterUs;
        std::vector<Pause> pauses;
    };
    constexpr int64_t kMinuteUs = 60'000'000;
    const std::vector<Case> cases = {
        {"a true clock", 0, 0, {}},
        {"0.1 % fast, jittering", 1000, 4000, {}},
        {"0.1 % slow, jittering", -1000, 4000, {}},
        {"fast with two pauses",
         500,
         2000,
         {{kStartUs + kMinuteUs, kStartUs + 2 * kMinuteUs + 12'345},
          {kStartUs + 3 * kMinuteUs, kStartUs + 3 * kMinuteUs + 700'000}}},
        {"slow, paused from the start", -500, 0, {{kStartUs, kStartUs + 1'000'000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTimeline timeline(2, kStartUs);
        SimulatedDevice device;
        device.ppm = c.ppm;
        device.jitterUs = c.jitterUs;
        std::vector<int16_t> output;
        const int64_t recordingEndUs = kStartUs + 4 * kMinuteUs;
        size_t eventsGiven = 0;
        for (int64_t nowUs = kStartUs; nowUs < recordingEndUs; nowUs += 100'000) {
            // The pictures' clock takes a pause before the sound captured
            // after it arrives, sound coming with a delay.
            for (; eventsGiven < 2 * c.pauses.size(); ++eventsGiven) {
                const Pause& pause = c.pauses[eventsGiven / 2];
                const int64_t atUs = eventsGiven % 2 == 0 ? pause.startUs : pause.endUs;
                if (atUs >= nowUs + 200'000) {
                    break;
                }
                if (eventsGiven % 2 == 0) {
                    timeline.pause(atUs);
                } else {
                    timeline.resume(atUs);
                }
            }
            device.deliverUntil(timeline, nowUs + 100'000);
            ASSERT_NO_FATAL_FAILURE(TakeAll(timeline, output));
        }
        int64_t pausedUs = 0;
        for (const Pause& pause : c.pauses) {
            pausedUs += pause.endUs - pause.startUs;
        }
        const int64_t endFrame = (recordingEndUs - kStartUs - pausedUs) * kRate / 1'000'000;
        timeline.finish(endFrame);
        ASSERT_NO_FATAL_FAILURE(TakeAll(timeline, output));
        EXPECT_TRUE(timeline.ended());
        ASSERT_EQ(static_cast<int64_t>(output.size() / 2), endFrame);

        int64_t worstFrames = 0;
        int64_t silentFrames = 0;
        // Every fifth frame is enough to see the offset, which changes by
        // the frame only where sound was dropped or inserted.
        for (size_t at = 0; at < output.size() / 2; at += 5) {
            if (output[2 * at] == 0) {
                silentFrames += 5;
                continue;
            }
            const int64_t d = DeviceFrame(output[2 * at], output[2 * at + 1]);
            ASSERT_GE(ExpectedFrame(device.stampOf(d), c.pauses), 0)
                << "frame " << d << " was captured during a pause";
            // Judged by the true time, so that the jitter counts against the
            // engine; but for frames whose stamp the jitter moved out of a pause.
            const int64_t expected = ExpectedFrame(device.timeOf(d), c.pauses);
            if (expected >= 0) {
                worstFrames = std::max(worstFrames, std::abs(static_cast<int64_t>(at) - expected));
            }
        }
        EXPECT_LE(worstFrames, kFortyMsFrames);
        // Drift is made up by a few short corrections, not by chopping.
        EXPECT_LT(silentFrames, endFrame / 500);
    }
}

// The microphone button: a muted span is silence of its own length, in its
// place, and the track keeps its length.
TEST(AudioTimeline, AMutedSpanIsSilenceInItsPlace) {
    AudioTimeline timeline(2, kStartUs, AudioTimelineLimits{kRate / 50, 10 * kRate});
    SimulatedDevice device;
    timeline.setMuted(true, kStartUs + 2'000'000);
    timeline.setMuted(false, kStartUs + 3'000'000);
    device.deliverUntil(timeline, kStartUs + 5'000'000);
    timeline.finish(5 * kRate);
    std::vector<int16_t> output;
    ASSERT_NO_FATAL_FAILURE(TakeAll(timeline, output));
    ASSERT_EQ(output.size(), static_cast<size_t>(2 * 5 * kRate));
    for (int64_t at = 0; at < 5 * kRate; at += 480) {
        const bool silent = output[2 * at] == 0 && output[2 * at + 1] == 0;
        EXPECT_EQ(silent, at >= 2 * kRate && at < 3 * kRate) << "at frame " << at;
    }
}

// How a track ends: padded with silence to the pictures' end when the sound
// stops short, cut there when it runs on, padded over the whole recording
// when the input never gave anything, and ended where an input failed
// without padding.
TEST(AudioTimeline, TheTrackEndsWithThePicturesOrWhereTheInputFailed) {
    struct Case {
        const char* name;
        int64_t deliveredUntilUs;  // after the start
        std::optional<int64_t> failedAtUs;
        int64_t endFrame;
        int64_t expectedFrames;
        int64_t soundFrames;  // not silent, from the start
    };
    const std::vector<Case> cases = {
        {"sound stops short", 3'000'000, {}, 4 * kRate, 4 * kRate, 3 * kRate},
        {"sound runs on", 5'000'000, {}, 4 * kRate, 4 * kRate, 4 * kRate},
        {"no sound at all", 0, {}, 600 * kRate, 600 * kRate, 0},
        {"the input failed", 5'000'000, 2'000'000, 4 * kRate, 2 * kRate, 2 * kRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTimeline timeline(2, kStartUs, AudioTimelineLimits{kRate / 50, 10 * kRate});
        SimulatedDevice device;
        device.blockFrames = 960;
        if (c.failedAtUs) {
            timeline.inputFailed(kStartUs + *c.failedAtUs);
        }
        device.deliverUntil(timeline, kStartUs + c.deliveredUntilUs);
        timeline.finish(c.endFrame);
        std::vector<int16_t> output;
        ASSERT_NO_FATAL_FAILURE(TakeAll(timeline, output, 48'000));
        EXPECT_TRUE(timeline.ended());
        ASSERT_EQ(static_cast<int64_t>(output.size() / 2), c.expectedFrames);
        const auto firstSilent =
            std::find(output.begin(), output.end(), int16_t{0}) - output.begin();
        EXPECT_EQ(firstSilent / 2, c.soundFrames);
    }
}

// An encoder that stops taking costs bounded memory; the sound lost
// meanwhile becomes silence, so what follows stays in its place.
TEST(AudioTimeline, AStalledEncoderCostsBoundedMemory) {
    AudioTimeline timeline(2, kStartUs);
    SimulatedDevice device;
    device.deliverUntil(timeline, kStartUs + 10'000'000);
    EXPECT_EQ(timeline.bufferedFrames(), size_t{2 * kRate});
    EXPECT_GE(timeline.counts().overflowFrames, 8 * kRate - 480);

    std::vector<int16_t> output;
    ASSERT_NO_FATAL_FAILURE(TakeAll(timeline, output));
    device.deliverUntil(timeline, kStartUs + 12'000'000);
    ASSERT_NO_FATAL_FAILURE(TakeAll(timeline, output));
    const size_t at = 11 * kRate;
    ASSERT_GT(output.size(), 2 * at + 1);
    EXPECT_EQ(DeviceFrame(output[2 * at], output[2 * at + 1]), static_cast<int64_t>(at));
}

// Between threads: a capture thread delivers, an encoder thread takes in AAC
// frames until the end, and the controlling thread finishes once the
// capture has stopped. Every frame arrives, in order, and nothing waits for
// ever.
TEST(SharedAudioTimeline, CarriesSoundFromTheCaptureToTheEncoderUntilTheEnd) {
    // Room for all of it: the capture here runs faster than any device.
    SharedAudioTimeline shared(1, 0, AudioTimelineLimits{kRate / 50, 10 * kRate});
    constexpr int64_t kFrames = 3 * kRate;
    std::vector<int16_t> received;
    std::thread encoder([&] {
        while (!shared.ended()) {
            if (auto block = shared.takeWaiting(1024, std::chrono::seconds(30))) {
                ASSERT_EQ(block->sampleTime48k, static_cast<int64_t>(received.size()));
                received.insert(received.end(), block->interleaved.begin(),
                                block->interleaved.end());
            }
        }
    });
    std::thread capture([&] {
        for (int64_t d = 0; d < kFrames; d += 480) {
            std::vector<int16_t> block;
            for (int64_t i = 0; i < 480; ++i) {
                block.push_back(Low(d + i));
            }
            shared.capture(block, d * 1'000'000 / kRate);
        }
    });
    capture.join();
    shared.finish(kFrames + 100);
    encoder.join();
    ASSERT_EQ(received.size(), static_cast<size_t>(kFrames + 100));
    for (int64_t d = 0; d < kFrames; d += 997) {
        ASSERT_EQ(received[d], Low(d)) << "frame " << d;
    }
    EXPECT_EQ(received.back(), 0);
}

}  // namespace
}  // namespace kestrelia
