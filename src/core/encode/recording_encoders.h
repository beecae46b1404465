#pragma once

#include <cstdint>
#include <memory>

#include "core/capture/capture_error.h"
#include "core/encode/picture_encoder.h"
#include "core/encode/sound_encoder.h"

namespace kestrelia {

// Whatever a writer thread holds for its whole life (its COM apartment, its
// lowered priority); let go as the thread ends.
class WriterThreadScope {
  public:
    virtual ~WriterThreadScope() = default;
};

// Where a platform's recordings get their encoders. Every call comes from a
// recording's writer thread, which owns what it returns.
class RecordingEncoders {
  public:
    virtual ~RecordingEncoders() = default;

    // The first call on each writer thread; what it returns lives until the
    // thread's last call, and null is fine.
    virtual std::unique_ptr<WriterThreadScope> enterWriterThread() { return nullptr; }

    // An H.264 encoder for pictures of width x height (even sides, 16 and
    // more). Null with the reason in error (EncoderUnavailable, or
    // RegionTooLarge when it is out of memory).
    virtual std::unique_ptr<PictureEncoder> openPictureEncoder(int32_t width, int32_t height,
                                                               CaptureError& error) = 0;

    // An AAC-LC encoder at 48 kHz for 1 or 2 channels; null when there is
    // none, and the recording goes on without sound.
    virtual std::unique_ptr<SoundEncoder> openSoundEncoder(int32_t channelCount) = 0;
};

}  // namespace kestrelia
