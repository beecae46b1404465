#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "win32/capture/mf_h264_encoder.h"

namespace kestrelia {

// The H.264 encoder transform as the recording pipeline's picture encoder:
// each converted NV12 picture is copied into a sample of the transform's
// own, and the file's 90 kHz times become the transform's 100 ns ones and
// back, exactly. Lives on the writer thread, as the transform does.
class MftPictureEncoder final : public PictureEncoder {
  public:
    explicit MftPictureEncoder(std::unique_ptr<MfH264Encoder> encoder);

    ChromaLayout inputLayout() const override { return ChromaLayout::Interleaved; }
    std::vector<uint8_t> parameterSetsAnnexB() const override;
    // Wine 10's encoder makes a key frame only every ten seconds and holds
    // 46 frames back besides: fragments close every half second without
    // waiting for one, so that a crash costs about two seconds, not six.
    int64_t maxFragmentSpan90k() const override { return kVideoTimescale / 2; }
    CaptureError encode(const YuvPicture& picture, int64_t presentationTime90k,
                        const EncodedPictureSink& sink) override;
    CaptureError drain(const EncodedPictureSink& sink) override;

  private:
    CaptureError handOut(const EncodedPictureSink& sink);

    std::unique_ptr<MfH264Encoder> encoder_;
    std::vector<EncodedPicture> pictures_;  // kept to reuse its memory
    // The first failure; every later call returns it.
    CaptureError failure_ = CaptureError::Ok;
};

// The 100 ns time that Ticks90kFrom100ns turns back into ticks90k.
int64_t Time100nsFrom90k(int64_t ticks90k);

// Copies picture, NV12 of width x height with any strides, into memory laid
// out as the transform's input type says: luma rows strideBytes apart, then
// rows of Cb,Cr pairs as far apart. The bytes between rows are left as they
// are. False, with nothing copied, when the picture is of another size or
// layout.
bool CopyNv12Picture(const YuvPicture& picture, int32_t width, int32_t height,
                     ptrdiff_t strideBytes, uint8_t* memory);

}  // namespace kestrelia
