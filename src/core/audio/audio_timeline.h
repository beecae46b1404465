#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace kestrelia {

// Recordings' sound is 48 kHz, whatever the device gives; the platform
// asks its sound server for that rate.
inline constexpr int32_t kRecordingSampleRate = 48'000;

// Sound on the recording clock: frames of interleaved 16-bit samples, the
// first of them at sampleTime48k.
struct PcmBlock {
    int64_t sampleTime48k = 0;
    std::vector<int16_t> interleaved;
};

struct AudioTimelineLimits {
    // Sound that strays further than this from the recording clock (a
    // device clock running fast or slow, samples lost on the way) is brought
    // back by dropping or inserting samples: 20 ms, half of what viewers
    // start to notice, leaving room for jitter in the capture times.
    int64_t driftToleranceFrames = kRecordingSampleRate / 50;
    // Sound waiting for the encoder; beyond it new sound is lost and
    // replaced by silence, which costs no memory, so that a stalled encoder
    // costs bounded memory and what follows stays in its place.
    size_t maxBufferedFrames = 2 * kRecordingSampleRate;
};

// What happened to the sound over a recording, for the log and the tests.
struct AudioTimelineCounts {
    int64_t insertedFrames = 0;  // silence put in for sound that came late or not at all
    int64_t droppedFrames = 0;   // sound that came early, dropped
    int64_t overflowFrames = 0;  // sound lost because the encoder fell behind
};

// Turns captured sound into the recording's sound track: PCM frames in, with
// the times the capture clock gave them; PCM frames out, one after the
// other from recording time 0, on the recording clock (the capture clock
// minus the pauses, from recordingStartUs on). All times are microseconds
// of the one monotonic clock that video frames are timed by: recordingStartUs
// is the instant the pictures' recording time 0 stands for (the frame
// pacer's start), and the pauses are the spans the pacer leaves out, so that
// sample time t and picture time t are the same instant.
//
// - A pause leaves out the sound captured between its start and end, the
//   same span the pictures leave out.
// - Muted spans come out as silence of the same length.
// - The output follows the recording clock within driftToleranceFrames:
//   sound arriving later than its place is preceded by silence, sound
//   arriving early loses its first frames.
// - An input that fails ends the sound at that time; finish pads (or cuts)
//   the track to the pictures' end, unless the input failed.
//
// The end is explicit: the platform stops its capture (delivering what it
// has), calls finish with the pictures' end, then takes what is left until
// ended() says there is no more. Calls after finish change nothing.
//
// Pure and single-threaded; SharedAudioTimeline puts it between threads.
class AudioTimeline {
  public:
    AudioTimeline(int32_t channelCount, int64_t recordingStartUs, AudioTimelineLimits limits = {});

    int32_t channelCount() const { return channelCount_; }

    // Frames of interleaved samples (a partial frame at the end is ignored),
    // the first captured at captureTimeUs. Blocks come in the order they
    // were captured.
    void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs);

    // The recording's pauses, at the times the pictures' clock took them.
    // A pause while paused, or a resume while not, is ignored.
    void pause(int64_t atUs);
    void resume(int64_t atUs);
    // Sound captured from atUs on is silenced, or not.
    void setMuted(bool muted, int64_t atUs);
    // The input is gone: nothing captured from atUs on is taken, and the
    // track ends with the last sound before it.
    void inputFailed(int64_t atUs);
    // Nothing more comes: the track is padded with silence, or cut, to end
    // at endSampleTime48k on the recording clock.
    void finish(int64_t endSampleTime48k);

    // The next frameCount frames once they are all there, or, once the
    // track has ended, the rest; nothing while they are not.
    std::optional<PcmBlock> take(size_t frameCount);

    // Whether all the sound there will ever be has been taken.
    bool ended() const;
    bool inputHasFailed() const { return failedAtUs_.has_value(); }
    // Frames of sound (silence aside) waiting to be taken.
    size_t bufferedFrames() const { return soundFrames_; }
    const AudioTimelineCounts& counts() const { return counts_; }

  private:
    struct Pause {
        int64_t startUs = 0;
        std::optional<int64_t> endUs;
    };
    struct MuteChange {
        int64_t atUs = 0;
        bool muted = false;
    };
    // A run of the output: silence, counted, or sound, stored.
    struct Run {
        int64_t silentFrames = 0;
        std::vector<int16_t> sound;  // interleaved
    };

    // What holds for sound captured from timeUs until untilUs: whether it
    // belongs to the recording, and if so the first frame's place on the
    // recording clock, and whether it is muted. Times must not go back.
    struct State {
        std::optional<int64_t> recordingFrame;
        bool muted = false;
        int64_t untilUs = 0;
    };
    State stateAt(int64_t timeUs);
    // Brings the output back to the recording clock when it strayed.
    void correctDrift(int64_t recordingFrame);
    void appendSilence(int64_t frames);
    void appendFrames(std::span<const int16_t> samples);

    const int32_t channelCount_;
    const int64_t recordingStartUs_;
    const AudioTimelineLimits limits_;

    std::vector<Pause> pauses_;
    size_t pauseCursor_ = 0;      // the first pause not over before the last frame placed
    int64_t pausedBeforeUs_ = 0;  // the pauses before it, in all
    std::vector<MuteChange> muteChanges_;
    size_t muteCursor_ = 0;
    bool muted_ = false;  // as of the last frame placed
    std::optional<int64_t> failedAtUs_;
    std::optional<int64_t> endSampleTime48k_;

    bool placedAny_ = false;
    int64_t nextOutputFrame_ = 0;  // the recording time of the next frame to buffer
    int64_t dropFrames_ = 0;       // early frames still to drop
    // The output from takenFrames_ to nextOutputFrame_; the first run's
    // sound from frontSample_ on.
    std::deque<Run> runs_;
    size_t frontSample_ = 0;
    size_t soundFrames_ = 0;
    int64_t takenFrames_ = 0;
    AudioTimelineCounts counts_;
};

}  // namespace kestrelia
