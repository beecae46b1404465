#pragma once

#include <cstdint>
#include <optional>

#include "core/capture/recording_state.h"

namespace kestrelia {

// Whether one pass of the capture loop grabs a frame, and its time.
struct PacerStep {
    bool grabDue = false;
    int64_t sampleTime100ns = 0;  // valid when grabDue
    // Valid when grabDue: how far behind its slot on the grid the frame is,
    // which is where a gap in the file comes from when no stage was slow but
    // the loop woke late.
    int64_t lateMs = 0;
};

// The capture loop's clock and frame grid. Frames fall due every 33 ms of
// recording time (0, 33, 66, ...); recording time is the capture clock minus
// the pauses. At most one frame is due per pass; a loop that is a little late
// (a slow grab, a busy encoder) catches up by grabbing on every pass until the
// grid has caught up with the clock, so no frame is skipped or repeated. A
// loop more than kMaxCatchUpFrames behind (the process was stopped, the
// machine stalled) moves on to the current slot instead: the frames grabbed
// back to back would all show the same screen, and an encoder that only
// keeps pace with the grid would never let the loop catch up. The sample
// times stay the recording clock's, so the file shows a gap where the stall
// was. After each pass the
// loop sleeps 90 % of the time then left to the next frame, measured after
// the grab, so a slow grab is followed at once by the next one.
//
// Owned by the capture thread alone, pause bookkeeping included: the thread
// measures a pause from the pass that first sees Paused to the pass that first
// sees Recording again, so a pause can never be lost or counted twice,
// however pause and resume interleave with the passes.
class FramePacer {
  public:
    static constexpr int64_t kFrameIntervalMs = 33;
    static constexpr int64_t kIdleSleepMs = 10;
    // Slots a late loop still grabs back to back; beyond them it skips ahead.
    static constexpr int64_t kMaxCatchUpFrames = 3;

    explicit FramePacer(int64_t loopStartMs) : loopStartMs_(loopStartMs) {}

    // Starts a pass: settles the pause books and says whether a frame is due.
    PacerStep next(RecordingState state, int64_t nowMs);

    // How long to sleep before the next pass, looked up after the pass's grab.
    int64_t sleepAfterPassMs(int64_t nowMs) const;

    // Recording time as of the last Recording pass, milliseconds.
    int64_t recordingMs() const { return recordingMs_; }
    int64_t pauseTotalMs() const { return pauseTotalMs_; }

  private:
    int64_t loopStartMs_;
    RecordingState passState_ = RecordingState::Idle;
    int64_t frameIndex_ = 0;
    std::optional<int64_t> pauseStartMs_;  // capture clock when the current pause was first seen
    int64_t pauseTotalMs_ = 0;             // finished pauses
    int64_t recordingMs_ = 0;
};

}  // namespace kestrelia
