#pragma once

#include <string>

#include "capture/recording_control.h"

namespace kestrelia {

// An engine that changes state at once and remembers what it was asked.
class FakeEngine final : public RecordingControl {
  public:
    CaptureError start(const CaptureRegion& region, const std::u16string& path) override {
        ++startCount;
        startedRegion = region;
        startedPath = path;
        if (startResult == CaptureError::Ok) {
            currentState = RecordingState::Recording;
        }
        return startResult;
    }
    void stop() override {
        if (currentState != RecordingState::Idle) {
            ++finishedRecordings;
        }
        currentState = RecordingState::Idle;
    }
    void pause() override { currentState = RecordingState::Paused; }
    void resume() override { currentState = RecordingState::Recording; }
    RecordingState state() const override { return currentState; }
    CaptureError failure() const override { return CaptureError::Ok; }

    CaptureError startResult = CaptureError::Ok;
    RecordingState currentState = RecordingState::Idle;
    int startCount = 0;
    int finishedRecordings = 0;
    CaptureRegion startedRegion;
    std::u16string startedPath;
};

}  // namespace kestrelia
