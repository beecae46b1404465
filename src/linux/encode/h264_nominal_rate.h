#pragma once

#include <memory>

#include "linux/encode/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/bsf.h>
}

namespace kestrelia {

struct AvBsfContextDeleter {
    void operator()(AVBSFContext* context) const { av_bsf_free(&context); }
};
using AvBsfContextPtr = std::unique_ptr<AVBSFContext, AvBsfContextDeleter>;

// States the nominal 30 frames a second in the stream's timing information.
// The encoder works from the real sample times (so its rate control keeps
// the average bit rate even when fewer frames arrive), which makes it write
// the 1/90000 clock of those times as the stream's frame rate; players and
// probes would take that for the rate. This rewrites the parameter sets,
// in the header and in-band, to the nominal rate, leaving every sample time
// and every picture as it was.
class H264NominalRate {
  public:
    // Prepares for encoder's stream. False when FFmpeg lacks the filter.
    bool open(const AVCodecContext& encoder);

    // The stream parameters with the rewritten header.
    const AVCodecParameters& parameters() const { return *filter_->par_out; }

    // Rewrites packet in place; a negative AVERROR on failure.
    int rewrite(AVPacket& packet);

  private:
    AvBsfContextPtr filter_;
};

}  // namespace kestrelia
