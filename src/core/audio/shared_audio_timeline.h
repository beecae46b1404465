#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/audio/audio_timeline.h"

namespace kestrelia {

// An AudioTimeline between the threads of a recording with sound: the
// capture thread calls capture and inputFailed, the controlling thread
// pause, resume, setMuted and finish, the encoder thread takeWaiting. Every
// call holds the lock only for the timeline's own work, which is bounded by
// the block at hand and the buffer's limit.
class SharedAudioTimeline {
  public:
    SharedAudioTimeline(int32_t channelCount, int64_t recordingStartUs,
                        AudioTimelineLimits limits = {})
        : timeline_(channelCount, recordingStartUs, limits) {}

    void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) {
        change([&] { timeline_.capture(interleaved, captureTimeUs); });
    }
    void pause(int64_t atUs) {
        change([&] { timeline_.pause(atUs); });
    }
    void resume(int64_t atUs) {
        change([&] { timeline_.resume(atUs); });
    }
    void setMuted(bool muted, int64_t atUs) {
        change([&] { timeline_.setMuted(muted, atUs); });
    }
    void inputFailed(int64_t atUs) {
        change([&] { timeline_.inputFailed(atUs); });
    }
    void finish(int64_t endSampleTime48k) {
        change([&] { timeline_.finish(endSampleTime48k); });
    }

    // As AudioTimeline::take, waiting up to timeout for the frames (or the
    // end) to come; nothing when they did not.
    std::optional<PcmBlock> takeWaiting(size_t frameCount, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        std::optional<PcmBlock> block;
        changed_.wait_for(lock, timeout, [&] {
            block = timeline_.take(frameCount);
            return block.has_value() || timeline_.ended();
        });
        return block;
    }

    bool ended() {
        std::lock_guard lock(mutex_);
        return timeline_.ended();
    }
    bool inputHasFailed() {
        std::lock_guard lock(mutex_);
        return timeline_.inputHasFailed();
    }
    AudioTimelineCounts counts() {
        std::lock_guard lock(mutex_);
        return timeline_.counts();
    }

  private:
    template <typename Change>
    void change(Change apply) {
        {
            std::lock_guard lock(mutex_);
            apply();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    AudioTimeline timeline_;  // guarded by mutex_
};

}  // namespace kestrelia
