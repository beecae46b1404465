#pragma once

#include <functional>

#include "core/capture/recording_control.h"
#include "core/capture/stream_region.h"

namespace kestrelia {

// Passes everything to the engine, except that a start first opens the
// portal's stream (which may ask the user for a screen) and maps the
// requested region, in the coordinates of the control window's screen, into
// the stream's pixels, which under fractional scaling differ. A failure to
// open the stream is returned like any failed start; a start that fails
// after it lets the stream go again.
class PortalRecordingControl final : public RecordingControl {
  public:
    struct Stream {
        std::function<CaptureError(StreamSize&)> connect;
        std::function<void()> release;
    };

    // screen gives the monitor the stream shows, in the requested region's
    // coordinates; asked at every start.
    PortalRecordingControl(RecordingControl& engine, Stream stream,
                           std::function<CaptureRegion()> screen);

    CaptureError start(const CaptureRegion& requested, const std::u16string& path) override;
    void requestStop() override { engine_.requestStop(); }
    bool completeStop(int64_t waitMs) override { return engine_.completeStop(waitMs); }
    void pause() override { engine_.pause(); }
    void resume() override { engine_.resume(); }
    RecordingState state() const override { return engine_.state(); }
    CaptureError failure() const override { return engine_.failure(); }
    bool outputMoved() const override { return engine_.outputMoved(); }

  private:
    RecordingControl& engine_;
    Stream stream_;
    std::function<CaptureRegion()> screen_;
};

}  // namespace kestrelia
