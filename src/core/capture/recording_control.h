#pragma once

#include <cstdint>
#include <string>

#include "core/capture/capture_error.h"
#include "core/capture/capture_region.h"
#include "core/capture/recording_state.h"

namespace kestrelia {

// The recording engine as the control window drives it, from one
// controlling thread.
class RecordingControl {
  public:
    // How long stop waits for the file at a time before it looks again.
    static constexpr int64_t kStopWaitSliceMs = 1000;

    virtual ~RecordingControl() = default;
    virtual CaptureError start(const CaptureRegion& requested, const std::u16string& path) = 0;
    // Ends the recording without waiting for its file: the state is
    // Finishing until completeStop finds the file complete. Nothing happens
    // unless Recording or Paused.
    virtual void requestStop() = 0;
    // When the file of a recording that ended, stopped or by a failure, is
    // complete: the state becomes Idle, failure() and outputMoved() say how
    // it went, and the answer is true. Waits at most waitMs for that (0
    // only looks); false, with nothing changed, while the file is not
    // complete or the recording goes on. True when Idle.
    virtual bool completeStop(int64_t waitMs) = 0;
    // Ends the recording and returns once its file is complete.
    void stop() {
        requestStop();
        while (!completeStop(kStopWaitSliceMs)) {
        }
    }
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual RecordingState state() const = 0;
    // A failure that ended the recording early; Ok otherwise.
    virtual CaptureError failure() const = 0;
    // After the stop: the file was moved or deleted while it was recorded,
    // so its path no longer holds it.
    virtual bool outputMoved() const { return false; }
};

}  // namespace kestrelia
