#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/capture/h264_tuning.h"
#include "core/encode/recording_encoders.h"

namespace kestrelia {

struct LinuxEncoderOptions {
    // x264's speed/quality preset; empty picks it by frame size and
    // processors (H264TuningFor). Benchmarks and tests set one.
    std::string x264Preset;
    // Nice levels the writer thread, and the x264 threads it starts, run
    // below the process's own. Beside a capture thread of the usual
    // priority, x264's threads otherwise kept it from waking on time for its
    // next frame on a busy machine, which a user sees as a stutter; the
    // encoder has its queue to catch up from, the grid has no slack. A
    // capture thread raised ahead of ordinary programs needs no such room,
    // and there 0 is better: beside four busy processes an encoder five
    // levels down got too little of the processor to keep up, and the
    // recording kept less than half as many pictures.
    int32_t encoderNiceSteps = 5;
};

// libx264 and FFmpeg's AAC encoder for the recording pipeline. The writer
// thread lowers its own priority before it opens x264, whose threads
// inherit it.
class LinuxRecordingEncoders final : public RecordingEncoders {
  public:
    explicit LinuxRecordingEncoders(LinuxEncoderOptions options = {})
        : options_(std::move(options)) {}

    std::unique_ptr<WriterThreadScope> enterWriterThread() override;
    std::unique_ptr<PictureEncoder> openPictureEncoder(int32_t width, int32_t height,
                                                       CaptureError& error) override;
    std::unique_ptr<SoundEncoder> openSoundEncoder(int32_t channelCount) override;

    // The encoder settings of the recording opened last, for reports, once
    // its open has returned; its preset names a string of the options or a
    // constant.
    H264Tuning tuning() const { return tuning_; }

  private:
    const LinuxEncoderOptions options_;
    // Written by a writer thread while its recording opens, which the
    // opening thread waits for before reading it.
    H264Tuning tuning_;
};

}  // namespace kestrelia
