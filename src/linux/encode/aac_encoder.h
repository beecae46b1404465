#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/audio/audio_timeline.h"
#include "core/capture/capture_error.h"
#include "core/encode/sound_encoder.h"
#include "core/mp4/fragmented_mp4_writer.h"
#include "linux/encode/ffmpeg_handles.h"

namespace kestrelia {

// FFmpeg's own AAC-LC encoder ("aac"): 48 kHz, 1 or 2 channels, 128 kbit/s,
// fed the timeline's 16-bit PCM a frame (1024 samples) at a time.
class AacEncoder final : public SoundEncoder {
  public:
    using Sink = EncodedSoundSink;

    // Null when FFmpeg has no AAC encoder or it refuses these settings.
    static std::unique_ptr<AacEncoder> Open(int32_t channelCount);

    // What the file's sound track says about the stream.
    AacTrackFormat trackFormat() const override;

    // Samples a block holds at most: one AAC frame. Only the last block
    // may hold fewer.
    static constexpr size_t kFrameSamples = kAacFrameSamples;

    // Encodes one block, handing each finished frame to sink with its time
    // on the recording clock, priming included.
    CaptureError encode(const PcmBlock& block, const Sink& sink) override;
    // Hands out the frames still inside the encoder.
    CaptureError drain(const Sink& sink) override;

  private:
    AacEncoder() = default;
    CaptureError send(const AVFrame* frame, const Sink& sink);

    AvCodecContextPtr encoder_;
    AvFramePtr frame_;
    AvPacketPtr packet_;
    bool takesShortFrames_ = false;
};

}  // namespace kestrelia
