#pragma once

#include <memory>
#include <vector>

#include "core/encode/sound_encoder.h"
#include "win32/capture/mf_aac_encoder.h"

namespace kestrelia {

// The AAC encoder transform as the recording pipeline's sound encoder.
// Lives on the writer thread, as the transform does.
class MftSoundEncoder final : public SoundEncoder {
  public:
    explicit MftSoundEncoder(std::unique_ptr<MfAacEncoder> encoder);

    AacTrackFormat trackFormat() const override { return encoder_->format(); }
    CaptureError encode(const PcmBlock& block, const EncodedSoundSink& sink) override;
    CaptureError drain(const EncodedSoundSink& sink) override;

  private:
    CaptureError handOut(HRESULT encoded, const EncodedSoundSink& sink);

    std::unique_ptr<MfAacEncoder> encoder_;
    std::vector<EncodedAacFrame> frames_;  // kept to reuse its memory
};

}  // namespace kestrelia
