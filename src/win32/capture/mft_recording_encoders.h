#pragma once

#include <memory>

#include "core/encode/recording_encoders.h"

namespace kestrelia {

// The encoder transforms of Media Foundation for the recording pipeline.
// Each writer thread joins the multithreaded apartment and starts Media
// Foundation for itself, so that the transforms it creates are used and
// released there only, and the window's thread owns none of them.
class MftRecordingEncoders final : public RecordingEncoders {
  public:
    std::unique_ptr<WriterThreadScope> enterWriterThread() override;
    std::unique_ptr<PictureEncoder> openPictureEncoder(int32_t width, int32_t height,
                                                       CaptureError& error) override;
    std::unique_ptr<SoundEncoder> openSoundEncoder(int32_t channelCount) override;
};

}  // namespace kestrelia
