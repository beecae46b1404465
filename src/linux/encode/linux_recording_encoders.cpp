/*
 * Supplies a recording's Linux encoders: a libx264 picture encoder tuned by frame size and
 * processor count unless the options name a preset, an AAC sound encoder for the given channel
 * count, and a writer-thread hook that lowers the calling thread's priority.
 */
#include "linux/encode/linux_recording_encoders.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "linux/encode/aac_encoder.h"
#include "linux/encode/x264_picture_encoder.h"

namespace kestrelia {
namespace {

// Any thread may lower its own priority; should it fail, the encoder just
// keeps the usual one.
void LowerThisThreadsPriority(int32_t niceSteps) {
    if (niceSteps <= 0) {
        return;
    }
    // On Linux, PRIO_PROCESS with a thread id changes that thread alone, not the whole process.
    const pid_t thread = gettid();
    // getpriority may rightly return -1, so errno, cleared first, is the only sign that it failed.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice + niceSteps);
    }
}

}  // namespace

// The thread ends with its recording, its priority with it.
std::unique_ptr<WriterThreadScope> LinuxRecordingEncoders::enterWriterThread() {
    LowerThisThreadsPriority(options_.encoderNiceSteps);
    return nullptr;
}

std::unique_ptr<PictureEncoder> LinuxRecordingEncoders::openPictureEncoder(int32_t width,
                                                                           int32_t height,
                                                                           CaptureError& error) {
    H264Tuning tuning = H264TuningFor(width, height, std::thread::hardware_concurrency());
    if (!options_.x264Preset.empty()) {
        tuning.x264Preset = options_.x264Preset;
        // A preset named in the options also drops the lookahead H264TuningFor chose for the size.
        tuning.lookaheadFrames = 0;
    }
    tuning_ = tuning;
    std::unique_ptr<X264PictureEncoder> encoder = X264PictureEncoder::Open(width, height, tuning);
    // The encoder is returned either way; a null one comes with EncoderUnavailable in error.
    if (!encoder) {
        error = CaptureError::EncoderUnavailable;
    }
    return encoder;
}

std::unique_ptr<SoundEncoder> LinuxRecordingEncoders::openSoundEncoder(int32_t channelCount) {
    return AacEncoder::Open(channelCount);
}

}  // namespace kestrelia
