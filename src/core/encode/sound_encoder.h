#pragma once

#include <functional>

#include "core/audio/audio_timeline.h"
#include "core/capture/capture_error.h"
#include "core/mp4/fragmented_mp4_writer.h"

namespace kestrelia {

// Takes each AAC frame as the encoder hands it out, timed on the recording
// clock (48 kHz samples, priming included); its bytes last only for the call.
using EncodedSoundSink = std::function<CaptureError(const AacSample&)>;

// The platform's AAC-LC encoder as the recording pipeline drives it: 48 kHz
// 16-bit PCM blocks of kAacFrameSamples (only the last may hold fewer) in,
// raw AAC frames out. Made, used and destroyed on one recording's writer
// thread only.
class SoundEncoder {
  public:
    virtual ~SoundEncoder() = default;

    // What the file's sound track says about the stream.
    virtual AacTrackFormat trackFormat() const = 0;

    // Encodes one block, handing the frames that come out meanwhile to sink.
    virtual CaptureError encode(const PcmBlock& block, const EncodedSoundSink& sink) = 0;

    // The end of the sound: hands out the frames still inside.
    virtual CaptureError drain(const EncodedSoundSink& sink) = 0;
};

}  // namespace kestrelia
