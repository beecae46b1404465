/*
 * Places captured sound on the recording clock and buffers it for the encoder. capture walks each
 * block in runs, split wherever stateAt reports a change from a pause, a mute change, the input's
 * failure or the recording start; correctDrift keeps placement within tolerance, and appendFrames
 * and appendSilence queue the output. pause, resume, setMuted and inputFailed record events that
 * stateAt reads through cursors that only move forward. finish fixes the end by trimming or
 * padding the queue, and take hands frames out in order from a deque of silent and sound runs.
 */
#include "core/audio/audio_timeline.h"

#include <algorithm>
#include <limits>

namespace kestrelia {
namespace {

// 48 kHz: one frame lasts 125/6 microseconds.
int64_t UsFromFrames(int64_t frames) {
    // Exact for multiples of 6 frames (6 frames are 125 µs); other counts round down, e.g. 1 frame
    // gives 20 µs.
    return frames * 125 / 6;
}

int64_t FramesFromUs(int64_t us) {
    // Rounds down, so it may name a frame slightly before the time; frameAt steps forward from it.
    return us * 6 / 125;
}

// Limits how many frames a single sound run holds, so a run that has been taken can be let go.
constexpr size_t kRunFrames = 4800;  // 100 ms

}  // namespace

AudioTimeline::AudioTimeline(int32_t channelCount, int64_t recordingStartUs,
                             AudioTimelineLimits limits)
    : channelCount_(std::clamp(channelCount, 1, 2)),
      recordingStartUs_(recordingStartUs),
      limits_(limits) {}

void AudioTimeline::capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) {
    // After finish the track is fixed, so later blocks are ignored.
    if (endSampleTime48k_) {
        return;
    }
    const auto channels = static_cast<size_t>(channelCount_);
    // Integer division leaves out a trailing partial frame.
    const auto frames = static_cast<int64_t>(interleaved.size() / channels);
    // The first frame of the block captured at or after timeUs.
    const auto frameAt = [&](int64_t timeUs) {
        if (timeUs <= captureTimeUs) {
            return int64_t{0};
        }
        // A time at or past the block's end gives frames, so the run ends with the block.
        if (timeUs - captureTimeUs >= UsFromFrames(frames)) {
            return frames;
        }
        int64_t frame = FramesFromUs(timeUs - captureTimeUs);
        // Steps until the frame's own time reaches timeUs; e.g. 21 µs after the block start gives
        // 1 from FramesFromUs, whose time is 20 µs, so frame 2 at 41 µs.
        while (captureTimeUs + UsFromFrames(frame) < timeUs) {
            ++frame;
        }
        return frame;
    };
    // Within a block the frames follow one another on the device's clock;
    // only the block's own time says where it lies on the recording clock.
    // The block is taken in runs between the times where something changes
    // (a pause, mute, the input's failure, the recording's start).
    bool blockPlaced = false;
    int64_t i = 0;
    while (i < frames) {
        const int64_t timeUs = captureTimeUs + UsFromFrames(i);
        // Frames from the failure time on are left out; those before it still go in.
        if (failedAtUs_ && timeUs >= *failedAtUs_) {
            break;
        }
        const State state = stateAt(timeUs);
        // A run ends where the state next changes but always covers at least one frame, so the
        // loop advances even when that change falls inside this frame.
        const int64_t runEnd = std::max(i + 1, frameAt(state.untilUs));
        if (!state.recordingFrame) {
            blockPlaced = false;  // after a pause the rest is placed anew
            i = runEnd;
            continue;
        }
        // Drift is judged once per placement: at the block's first recording frame, and again
        // after a pause inside the block.
        if (!blockPlaced) {
            correctDrift(*state.recordingFrame);
            blockPlaced = true;
        }
        // Early frames owed from correctDrift are skipped first and counted as dropped; they may
        // take the whole run, leaving count zero.
        const int64_t dropped = std::min(dropFrames_, runEnd - i);
        dropFrames_ -= dropped;
        counts_.droppedFrames += dropped;
        i += dropped;
        const int64_t count = runEnd - i;
        if (state.muted) {
            appendSilence(count);
        } else {
            // Beyond the buffer's room sound is lost, but its place is kept
            // with silence, so that what follows stays in its own.
            const int64_t room = static_cast<int64_t>(
                limits_.maxBufferedFrames - std::min(limits_.maxBufferedFrames, soundFrames_));
            // e.g. with the default room of 96000 frames and 95000 buffered, a 4800-frame run
            // keeps 1000 frames and 3800 become silence.
            const int64_t kept = std::min(count, room);
            appendFrames(interleaved.subspan(static_cast<size_t>(i) * channels,
                                             static_cast<size_t>(kept) * channels));
            appendSilence(count - kept);
            counts_.overflowFrames += count - kept;
        }
        i = runEnd;
    }
}

void AudioTimeline::pause(int64_t atUs) {
    // Ignored after finish, and while the last pause is still open.
    if (endSampleTime48k_ || (!pauses_.empty() && !pauses_.back().endUs)) {
        return;
    }
    // Pauses come in order; one claimed earlier than the last resume
    // starts there instead.
    const int64_t startUs = pauses_.empty() ? atUs : std::max(atUs, *pauses_.back().endUs);
    pauses_.push_back(Pause{startUs, std::nullopt});
}

void AudioTimeline::resume(int64_t atUs) {
    if (pauses_.empty() || pauses_.back().endUs) {
        return;
    }
    // A resume claimed before its pause is taken at the pause's start, so a pause never has a
    // negative length.
    pauses_.back().endUs = std::max(atUs, pauses_.back().startUs);
}

void AudioTimeline::setMuted(bool muted, int64_t atUs) {
    // Mute changes stay in time order: one claimed earlier than the last is moved to it, which the
    // forward-only cursor in stateAt relies on.
    const int64_t lastUs = muteChanges_.empty() ? atUs : muteChanges_.back().atUs;
    muteChanges_.push_back(MuteChange{std::max(atUs, lastUs), muted});
}

void AudioTimeline::inputFailed(int64_t atUs) {
    // Only the first failure counts, and none after finish.
    if (!failedAtUs_ && !endSampleTime48k_) {
        failedAtUs_ = atUs;
    }
}

void AudioTimeline::finish(int64_t endSampleTime48k) {
    if (endSampleTime48k_) {
        return;
    }
    // The end never falls before frames already handed out, since those cannot be recalled.
    const int64_t end = std::max<int64_t>(endSampleTime48k, takenFrames_);
    endSampleTime48k_ = end;
    // Sound past the pictures' end, not taken yet, is cut.
    while (nextOutputFrame_ > end && !runs_.empty()) {
        Run& last = runs_.back();
        // Only when the last run is also the first may part of its sound be taken already, from
        // frontSample_ on.
        const size_t frontOffset = runs_.size() == 1 ? frontSample_ : 0;
        const auto runFrames = static_cast<int64_t>(
            last.sound.empty() ? last.silentFrames
                               : (last.sound.size() - frontOffset) / channelCount_);
        const int64_t cut = std::min(runFrames, nextOutputFrame_ - end);
        if (last.sound.empty()) {
            last.silentFrames -= cut;
        } else {
            last.sound.resize(last.sound.size() - static_cast<size_t>(cut * channelCount_));
            soundFrames_ -= static_cast<size_t>(cut);
        }
        nextOutputFrame_ -= cut;
        if (cut == runFrames) {
            runs_.pop_back();
            if (runs_.empty()) {
                frontSample_ = 0;
            }
        }
    }
    // A failed input keeps its shorter track; otherwise silence fills up to end and is counted as
    // inserted.
    if (!failedAtUs_ && nextOutputFrame_ < end) {
        counts_.insertedFrames += end - nextOutputFrame_;
        appendSilence(end - nextOutputFrame_);
    }
}

std::optional<PcmBlock> AudioTimeline::take(size_t frameCount) {
    const int64_t available = nextOutputFrame_ - takenFrames_;
    const bool inputOver = endSampleTime48k_.has_value() || failedAtUs_.has_value();
    const auto wanted = static_cast<int64_t>(frameCount);
    // Until the input is over, only full requests are served; after it, the remainder, which may
    // be shorter.
    if (available == 0 || (available < wanted && !inputOver)) {
        return std::nullopt;
    }
    // A request for zero frames still yields one frame when any are available.
    const int64_t frames = std::min(available, std::max<int64_t>(wanted, 1));
    PcmBlock block;
    block.sampleTime48k = takenFrames_;
    block.interleaved.reserve(static_cast<size_t>(frames * channelCount_));
    int64_t left = frames;
    while (left > 0) {
        // runs_ covers exactly the frames from takenFrames_ to nextOutputFrame_, so a front run
        // exists while frames remain.
        Run& run = runs_.front();
        if (run.sound.empty()) {
            const int64_t silent = std::min(left, run.silentFrames);
            // Resizing adds zero samples, which are the silence.
            block.interleaved.resize(block.interleaved.size() +
                                     static_cast<size_t>(silent * channelCount_));
            run.silentFrames -= silent;
            left -= silent;
        } else {
            const auto runFrames =
                static_cast<int64_t>((run.sound.size() - frontSample_) / channelCount_);
            const int64_t taken = std::min(left, runFrames);
            const auto from = run.sound.begin() + static_cast<ptrdiff_t>(frontSample_);
            block.interleaved.insert(block.interleaved.end(), from,
                                     from + static_cast<ptrdiff_t>(taken * channelCount_));
            frontSample_ += static_cast<size_t>(taken * channelCount_);
            soundFrames_ -= static_cast<size_t>(taken);
            left -= taken;
        }
        // A spent run is released and frontSample_ reset, since it only indexes into the first
        // run.
        if (run.sound.empty() ? run.silentFrames == 0 : frontSample_ == run.sound.size()) {
            runs_.pop_front();
            frontSample_ = 0;
        }
    }
    takenFrames_ += frames;
    return block;
}

bool AudioTimeline::ended() const {
    return (endSampleTime48k_ || failedAtUs_) && takenFrames_ == nextOutputFrame_;
}

AudioTimeline::State AudioTimeline::stateAt(int64_t timeUs) {
    // Pauses ended by timeUs are passed for good, and their length is added to the shift of the
    // recording start.
    while (pauseCursor_ < pauses_.size() && pauses_[pauseCursor_].endUs &&
           *pauses_[pauseCursor_].endUs <= timeUs) {
        pausedBeforeUs_ += *pauses_[pauseCursor_].endUs - pauses_[pauseCursor_].startUs;
        ++pauseCursor_;
    }
    while (muteCursor_ < muteChanges_.size() && muteChanges_[muteCursor_].atUs <= timeUs) {
        muted_ = muteChanges_[muteCursor_].muted;
        ++muteCursor_;
    }
    State state;
    state.muted = muted_;
    state.untilUs = std::numeric_limits<int64_t>::max();
    if (failedAtUs_) {
        state.untilUs = *failedAtUs_;
    }
    if (muteCursor_ < muteChanges_.size()) {
        state.untilUs = std::min(state.untilUs, muteChanges_[muteCursor_].atUs);
    }
    if (pauseCursor_ < pauses_.size()) {
        const Pause& pause = pauses_[pauseCursor_];
        // Inside a pause there is no recordingFrame; the state lasts to the pause's end, or while
        // it is open, to the earliest boundary found so far.
        if (pause.startUs <= timeUs) {
            state.untilUs = std::min(state.untilUs, pause.endUs.value_or(state.untilUs));
            return state;  // paused
        }
        state.untilUs = std::min(state.untilUs, pause.startUs);
    }
    // e.g. a recording start at 1000000 µs with 2000000 µs paused before puts capture time 4000000
    // µs at recording frame 48000.
    const int64_t startUs = recordingStartUs_ + pausedBeforeUs_;
    if (timeUs < startUs) {
        state.untilUs = std::min(state.untilUs, startUs);
        return state;  // before the recording
    }
    state.recordingFrame = FramesFromUs(timeUs - startUs);
    return state;
}

void AudioTimeline::correctDrift(int64_t recordingFrame) {
    // Positive when sound arrived later than its place, negative when early.
    const int64_t behind = recordingFrame - nextOutputFrame_;
    dropFrames_ = 0;
    // The first sound is put exactly in its place; later, only strays
    // beyond the tolerance are corrected, so that jitter in the capture
    // times does not chop the sound up.
    const int64_t tolerance = placedAny_ ? limits_.driftToleranceFrames : 0;
    placedAny_ = true;
    // e.g. with the default 960-frame tolerance, 1000 frames behind inserts 1000 frames of
    // silence, while 500 behind is left as it is.
    if (behind > tolerance) {
        appendSilence(behind);
        counts_.insertedFrames += behind;
    } else if (-behind > tolerance) {
        // The early frames are skipped by capture through dropFrames_, which each new placement
        // resets.
        dropFrames_ = -behind;
    }
}

void AudioTimeline::appendSilence(int64_t frames) {
    if (frames <= 0) {
        return;
    }
    // Consecutive silence merges into one counted run, costing no sample memory.
    if (runs_.empty() || !runs_.back().sound.empty()) {
        runs_.emplace_back();
    }
    runs_.back().silentFrames += frames;
    nextOutputFrame_ += frames;
}

void AudioTimeline::appendFrames(std::span<const int16_t> samples) {
    const auto channels = static_cast<size_t>(channelCount_);
    const size_t runSamples = kRunFrames * channels;
    // Runs of sound are kept short, so that what was taken is let go.
    while (!samples.empty()) {
        // A new run starts when the last is silence or full, so a sound run never exceeds
        // kRunFrames frames.
        if (runs_.empty() || runs_.back().sound.empty() ||
            runs_.back().sound.size() >= runSamples) {
            runs_.emplace_back();
            runs_.back().sound.reserve(runSamples);
        }
        std::vector<int16_t>& sound = runs_.back().sound;
        const size_t taken = std::min(samples.size(), runSamples - sound.size());
        sound.insert(sound.end(), samples.begin(), samples.begin() + static_cast<ptrdiff_t>(taken));
        samples = samples.subspan(taken);
        soundFrames_ += taken / channels;
        nextOutputFrame_ += static_cast<int64_t>(taken / channels);
    }
}

}  // namespace kestrelia
