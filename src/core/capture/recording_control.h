#pragma once

#include <string>

#include "capture/capture_error.h"
#include "capture/capture_region.h"
#include "capture/recording_state.h"

namespace kestrelia {

// The recording engine as the control window drives it.
class RecordingControl {
  public:
    virtual ~RecordingControl() = default;
    virtual CaptureError start(const CaptureRegion& requested, const std::u16string& path) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual RecordingState state() const = 0;
    // A failure that ended the recording early; Ok otherwise.
    virtual CaptureError failure() const = 0;
    // After stop: the file was moved or deleted while it was recorded, so
    // its path no longer holds it.
    virtual bool outputMoved() const { return false; }
};

}  // namespace kestrelia
