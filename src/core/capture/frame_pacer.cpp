/*
 * Turns the loop's clock into recording time and frame slots. next runs at the start of each pass,
 * settles the pause books and says whether a frame is due. sleepAfterPassMs runs after the grab
 * and relies on the state that next last saw.
 */
#include "core/capture/frame_pacer.h"

namespace kestrelia {

PacerStep FramePacer::next(RecordingState state, int64_t nowMs) {
    const int64_t captureClockMs = nowMs - loopStartMs_;
    passState_ = state;
    PacerStep step;

    if (state == RecordingState::Paused) {
        // Only the first Paused pass records the start, so repeated Paused passes do not move it.
        if (!pauseStartMs_) {
            pauseStartMs_ = captureClockMs;
        }
        return step;
    }
    if (state != RecordingState::Recording) {
        return step;
    }

    if (pauseStartMs_) {
        pauseTotalMs_ += captureClockMs - *pauseStartMs_;
        pauseStartMs_.reset();
    }
    recordingMs_ = captureClockMs - pauseTotalMs_;

    if (recordingMs_ >= frameIndex_ * kFrameIntervalMs) {
        step.grabDue = true;
        step.sampleTime100ns = recordingMs_ * 10'000;
        // Lateness against the slot missed first, so the stall itself shows.
        step.lateMs = recordingMs_ - frameIndex_ * kFrameIntervalMs;
        // Example: at 100 ms of recording with frameIndex_ 1, slot 33 is due with lateMs 67, and
        // currentSlot is 3. That is 2 behind, under the limit, so the index becomes 2 and slot 66
        // falls due on the next pass.
        const int64_t currentSlot = recordingMs_ / kFrameIntervalMs;
        if (currentSlot - frameIndex_ >= kMaxCatchUpFrames) {
            frameIndex_ = currentSlot;
        }
        ++frameIndex_;
    }
    return step;
}

int64_t FramePacer::sleepAfterPassMs(int64_t nowMs) const {
    if (passState_ != RecordingState::Recording) {
        return kIdleSleepMs;
    }
    const int64_t recordingNowMs = nowMs - loopStartMs_ - pauseTotalMs_;
    const int64_t waitMs = frameIndex_ * kFrameIntervalMs - recordingNowMs;
    // A wait of 1 ms or less gives no sleep at all.
    return waitMs <= 1 ? 0 : (9 * waitMs) / 10;
}

}  // namespace kestrelia
