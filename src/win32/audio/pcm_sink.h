#pragma once

#include <cstdint>
#include <span>

#include "core/audio/shared_audio_timeline.h"

namespace kestrelia {

// Where captured sound goes: blocks of interleaved 16-bit frames at 48 kHz
// with the recording clock's time of their first frame, and the time an
// input failed. Called on the capture thread only.
class PcmSink {
  public:
    virtual ~PcmSink() = default;
    virtual void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) = 0;
    virtual void inputFailed(int64_t atUs) = 0;
};

// The recording's own sink: the timeline that turns the capture into the
// sound track.
class TimelinePcmSink final : public PcmSink {
  public:
    explicit TimelinePcmSink(SharedAudioTimeline& timeline) : timeline_(timeline) {}
    void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) override {
        timeline_.capture(interleaved, captureTimeUs);
    }
    void inputFailed(int64_t atUs) override { timeline_.inputFailed(atUs); }

  private:
    SharedAudioTimeline& timeline_;
};

}  // namespace kestrelia
