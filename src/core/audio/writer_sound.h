#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/audio/audio_input.h"
#include "core/audio/audio_outcome.h"
#include "core/audio/shared_audio_timeline.h"

namespace kestrelia {

// The sound side of a writer, whatever encodes it: the input of the next
// recording, the timeline it delivers into once the recording clock has
// started, the mute, and what became of the sound. The writer keeps its
// encoder and its file and takes the sound from timeline().
//
// Threads: setInput, stopInput and forgetTimeline on the controlling
// thread while the capture thread is not recording; clockStarted, paused
// and resumed on the capture thread; setMuted on any thread. The mutex
// guards the timeline's making and the mute, so that a mute from another
// thread is never lost in between; the timeline is published once made and
// lives until forgetTimeline.
class WriterSound {
  public:
    WriterSound() = default;
    WriterSound(const WriterSound&) = delete;
    WriterSound& operator=(const WriterSound&) = delete;

    // The next recording's input; null records none. Each recording needs
    // its own.
    void setInput(std::unique_ptr<AudioInput> input) { input_ = std::move(input); }
    bool hasInput() const { return input_ != nullptr; }
    int32_t channelCount() const { return input_ ? input_->channelCount() : 0; }

    // Sound from nowUs on the recording clock is silence, or not; also
    // before the recording, for its start.
    void setMuted(bool muted, int64_t nowUs);

    // The recording clock starts at atMs: the input starts delivering into
    // a new timeline (an input that cannot start counts as failed there).
    // Nothing without an input.
    void clockStarted(int64_t atMs);
    void paused(int64_t atMs);
    void resumed(int64_t atMs);

    // The timeline once the recording clock started, else null.
    SharedAudioTimeline* timeline() const { return timelineReady_.load(); }

    // Hands over what was captured and lets the input go.
    void stopInput();
    // Lets the input's device go for a recording that cannot keep sound,
    // keeping the input itself, so that a retry of the start says the same.
    void releaseDevice() {
        if (input_) {
            input_->stop();
        }
    }
    // Ends the track at endSampleTime48k, once the input has stopped; an
    // input that failed on the way makes the outcome InputFailed.
    void finishTrack(int64_t endSampleTime48k);
    // After the recording: the timeline goes; the input, if any, stays for
    // a retry of the start.
    void forgetTimeline();

    AudioOutcome outcome() const { return outcome_.load(); }
    void setOutcome(AudioOutcome outcome) { outcome_.store(outcome); }

  private:
    std::unique_ptr<AudioInput> input_;  // controlling thread; started by the capture thread
    std::mutex control_;
    std::unique_ptr<SharedAudioTimeline> timeline_;  // guarded by control_
    bool muted_ = false;                             // guarded by control_
    std::atomic<SharedAudioTimeline*> timelineReady_{nullptr};
    std::atomic<AudioOutcome> outcome_{AudioOutcome::None};
};

}  // namespace kestrelia
