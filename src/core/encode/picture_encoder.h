#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/capture/capture_error.h"
#include "core/convert/yuv_picture.h"
#include "core/mp4/fragmented_mp4_writer.h"

namespace kestrelia {

// Takes each access unit as the encoder hands it out; its bytes are the
// encoder's and last only for the call.
using EncodedPictureSink = std::function<CaptureError(const H264Sample&)>;

// The platform's H.264 encoder as the recording pipeline drives it:
// converted pictures and their times in, Annex B access units out, times in
// the file's 90 kHz clock. Made, used and destroyed on one recording's
// writer thread only, so that an encoder bound to its thread (a COM
// apartment) never crosses threads.
class PictureEncoder {
  public:
    virtual ~PictureEncoder() = default;

    // The layout of the pictures encode takes; the pipeline's pool of
    // converted pictures is made in it.
    virtual ChromaLayout inputLayout() const = 0;

    // SPS and PPS in Annex B when the encoder hands them out apart from
    // the pictures; empty when they come in band with the first key frame.
    virtual std::vector<uint8_t> parameterSetsAnnexB() const = 0;

    // The longest a fragment of the file may run while waiting for a key
    // frame; 0 leaves it to the file's own limits. An encoder that makes
    // key frames seldom asks for fragments that close without them.
    virtual int64_t maxFragmentSpan90k() const { return 0; }

    // Encodes picture, of the opened size and inputLayout, shown at
    // presentationTime90k (strictly rising from one call to the next), and
    // hands the access units that come out meanwhile to sink, whose first
    // failure ends the call. The picture's memory is not used after the call
    // returns. A failure means the encoder can take no more.
    virtual CaptureError encode(const YuvPicture& picture, int64_t presentationTime90k,
                                const EncodedPictureSink& sink) = 0;

    // The end of the stream: hands the access units still inside to sink.
    virtual CaptureError drain(const EncodedPictureSink& sink) = 0;
};

}  // namespace kestrelia
