#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/capture/h264_tuning.h"
#include "core/encode/picture_encoder.h"
#include "linux/encode/ffmpeg_handles.h"
#include "linux/encode/h264_nominal_rate.h"

namespace kestrelia {

// libx264 through libavcodec (see OpenH264Encoder), its parameter sets and
// every access unit rewritten to the nominal frame rate. The pipeline's
// pictures go in without a copy: an AVFrame whose buffer wraps the picture
// for the call. x264 copies its input into frames of its own while it is
// being encoded, so that libavcodec lets go of it before the call returns;
// should a version keep it, the encoder copies every picture from then on.
class X264PictureEncoder final : public PictureEncoder {
  public:
    // Null when libx264 is missing or refuses the size or tuning.
    static std::unique_ptr<X264PictureEncoder> Open(int32_t width, int32_t height,
                                                    const H264Tuning& tuning);

    ChromaLayout inputLayout() const override { return ChromaLayout::Planar; }
    std::vector<uint8_t> parameterSetsAnnexB() const override;
    CaptureError encode(const YuvPicture& picture, int64_t presentationTime90k,
                        const EncodedPictureSink& sink) override;
    CaptureError drain(const EncodedPictureSink& sink) override;

    // Whether libavcodec kept a picture past the call, so that pictures are
    // copied now.
    bool copiesPictures() const { return copying_ != nullptr; }

  private:
    X264PictureEncoder() = default;
    CaptureError send(const AVFrame* frame, const EncodedPictureSink& sink);
    AVFrame* frameFor(const YuvPicture& picture);

    AvCodecContextPtr encoder_;
    AvPacketPtr packet_;
    H264NominalRate nominalRate_;
    AvFramePtr wrapping_;  // wraps the picture at hand, unreferenced between calls
    AvFramePtr copying_;   // made once libavcodec was seen to keep a picture
};

}  // namespace kestrelia
