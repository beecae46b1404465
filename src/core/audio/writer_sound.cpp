/*
 * Carries a writer's sound through one recording, with times taken in milliseconds and handed to
 * the timeline in microseconds (times 1000). setMuted stores the mute under control_ and forwards
 * it to a timeline once one exists. clockStarted builds the timeline, applies an earlier mute,
 * starts the input into it and only then publishes it through timelineReady_. paused, resumed and
 * finishTrack act only through that published pointer, without the lock, and forgetTimeline clears
 * it before destroying the timeline.
 */
#include "core/audio/writer_sound.h"

namespace kestrelia {

void WriterSound::setMuted(bool muted, int64_t nowUs) {
    const std::lock_guard lock(control_);
    muted_ = muted;
    if (timeline_) {
        timeline_->setMuted(muted, nowUs);
    }
}

void WriterSound::clockStarted(int64_t atMs) {
    if (!input_) {
        return;
    }
    const std::lock_guard lock(control_);
    timeline_ = std::make_unique<SharedAudioTimeline>(input_->channelCount(), atMs * 1000);
    // A mute set before the clock started was only kept in muted_, so it is applied here from the
    // recording's first microsecond.
    if (muted_) {
        timeline_->setMuted(true, atMs * 1000);
    }
    if (!input_->start(*timeline_)) {
        // The failure is marked at the clock's start, so finishTrack later reports the outcome as
        // InputFailed.
        timeline_->inputFailed(atMs * 1000);
    }
    // Published last, so readers of timelineReady_ never see a timeline before its mute and start
    // are applied.
    timelineReady_.store(timeline_.get());
}

void WriterSound::paused(int64_t atMs) {
    if (SharedAudioTimeline* timeline = timelineReady_.load()) {
        timeline->pause(atMs * 1000);
    }
}

void WriterSound::resumed(int64_t atMs) {
    if (SharedAudioTimeline* timeline = timelineReady_.load()) {
        timeline->resume(atMs * 1000);
    }
}

void WriterSound::stopInput() {
    if (input_) {
        input_->stop();
        input_.reset();
    }
}

void WriterSound::finishTrack(int64_t endSampleTime48k) {
    if (SharedAudioTimeline* timeline = timelineReady_.load()) {
        timeline->finish(endSampleTime48k);
        if (timeline->inputHasFailed()) {
            outcome_.store(AudioOutcome::InputFailed);
        }
    }
}

void WriterSound::forgetTimeline() {
    // Unpublished before the reset, so no new use of the pointer through timelineReady_ begins
    // while the timeline is destroyed.
    timelineReady_.store(nullptr);
    const std::lock_guard lock(control_);
    timeline_.reset();
}

}  // namespace kestrelia
