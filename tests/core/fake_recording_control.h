/*
 * Gives tests a RecordingControl whose state goes from Idle to Recording on a successful start, to
 * Finishing on a stop request, and back to Idle once completeStop may end it, while counters and
 * the last region and path record each call.
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/capture/recording_control.h"

namespace kestrelia {

// An engine that changes state at once and remembers what it was asked.
// With finishLater, a stop leaves it Finishing until the test says that the
// file is complete (fileComplete).
class FakeEngine final : public RecordingControl {
  public:
    CaptureError start(const CaptureRegion& region, const std::u16string& path) override {
        ++startCount;
        startedRegion = region;
        startedPath = path;
        // A failing startResult or a start while not Idle is still counted and its arguments kept,
        // but the state stays; the scripted result is returned either way.
        if (startResult == CaptureError::Ok && currentState == RecordingState::Idle) {
            currentState = RecordingState::Recording;
            fileComplete = false;
        }
        return startResult;
    }
    void requestStop() override {
        // Stops from Idle or Finishing are ignored and not counted, so repeated stops count once.
        if (currentState == RecordingState::Recording || currentState == RecordingState::Paused) {
            currentState = RecordingState::Finishing;
            ++stopRequests;
        }
    }
    bool completeStop(int64_t) override {
        // Already Idle returns true without counting another finish; with finishLater it returns
        // false until fileComplete is set, so the caller must call again.
        if (currentState != RecordingState::Finishing || (finishLater && !fileComplete)) {
            return currentState == RecordingState::Idle;
        }
        ++finishedRecordings;
        currentState = RecordingState::Idle;
        return true;
    }
    void pause() override { currentState = RecordingState::Paused; }
    void resume() override { currentState = RecordingState::Recording; }
    RecordingState state() const override { return currentState; }
    CaptureError failure() const override { return CaptureError::Ok; }

    CaptureError startResult = CaptureError::Ok;
    RecordingState currentState = RecordingState::Idle;
    bool finishLater = false;
    bool fileComplete = false;
    int startCount = 0;
    int stopRequests = 0;
    int finishedRecordings = 0;
    CaptureRegion startedRegion;
    std::u16string startedPath;
};

}  // namespace kestrelia
