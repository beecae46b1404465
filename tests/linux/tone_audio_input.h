/*
 * Generates a stereo 1 kHz tone on a worker thread and hands each 480-frame block to the timeline
 * with its steady-clock time. start launches the thread; stop, also run by the destructor, clears
 * the flag and joins it.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/audio/audio_input.h"

namespace kestrelia::test_support {

// A stereo 1 kHz tone delivered in 10 ms blocks on a thread of its own,
// timed by the steady clock as a sound server's blocks are.
class ToneAudioInput final : public AudioInput {
  public:
    ~ToneAudioInput() override { stop(); }
    int32_t channelCount() const override { return 2; }
    bool start(SharedAudioTimeline& timeline) override {
        running_ = true;
        // The thread holds timeline by reference, so the timeline must outlive this input until
        // stop has joined.
        thread_ = std::thread([this, &timeline] { deliver(timeline); });
        return true;
    }
    void stop() override {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    static int64_t NowUs() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void deliver(SharedAudioTimeline& timeline) {
        constexpr int64_t kBlockFrames = 480;
        const int64_t startUs = NowUs();
        int64_t frames = 0;
        std::vector<int16_t> block(kBlockFrames * 2);
        while (running_) {
            // Frames due at 48 per millisecond. For example, at 25 ms 1200 are due, so two blocks
            // (960 frames) go out and 240 wait for the next pass.
            const int64_t dueFrames = (NowUs() - startUs) * 48 / 1000;
            while (frames + kBlockFrames <= dueFrames) {
                for (int64_t i = 0; i < kBlockFrames; ++i) {
                    const double phase = 2 * M_PI * 1000.0 * double(frames + i) / 48'000.0;
                    block[i * 2] = block[i * 2 + 1] = int16_t(8000 * std::sin(phase));
                }
                // Stamped with the time of the block's first frame, frames * 1000 / 48
                // microseconds after start; for example, 480 frames gives 10000 us.
                timeline.capture(block, startUs + frames * 1000 / 48);
                frames += kBlockFrames;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace kestrelia::test_support
