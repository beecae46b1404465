#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "audio/audio_outcome.h"
#include "audio/shared_audio_timeline.h"
#include "audio/writer_sound.h"
#include "capture/mf_aac_encoder.h"
#include "capture/mf_h264_encoder.h"
#include "capture/video_writer.h"
#include "capture/win32_byte_file.h"
#include "convert/banded_conversion.h"
#include "mp4/fragmented_mp4_writer.h"

namespace kestrelia {

// Records through the system's H.264 encoder transform into a fragmented
// MP4 that a crash leaves playable up to about its last second: each frame
// is converted to NV12, encoded on the calling thread and its pictures
// written at once, so nothing waits here and queuedFrames stays 0. finish
// turns the file into an ordinary MP4 in place. Needs a live
// MediaFoundationSession.
//
// With an audio input set, the sound goes through the system's AAC encoder
// transform into the same fragments, encoded on the thread that writes the
// pictures, right after each frame's, since the MP4 writer is for one thread
// at a time. Without an AAC encoder the recording goes on without sound.
//
// A writer destroyed while open closes its file as it stands: the next
// start's recovery finishes it. The engine always finishes or discards.
class MftWriter final : public VideoWriter {
  public:
    MftWriter() = default;
    ~MftWriter() override;
    MftWriter(const MftWriter&) = delete;
    MftWriter& operator=(const MftWriter&) = delete;

    // The encoder is set up before anything touches the disk, so that an
    // encoder that is missing or refuses the size leaves no file.
    CaptureError open(const std::u16string& path, int32_t width, int32_t height) override;
    // After a failure every write returns it again.
    CaptureError write(const FrameView& frame, int64_t sampleTime100ns) override;
    CaptureError finish() override;
    void discard() override;
    bool outputMoved() const override { return outputMoved_; }
    void recordingClockStarted(int64_t atMs) override;
    void recordingPaused(int64_t atMs) override;
    void recordingResumed(int64_t atMs) override;

    // The input the next recording takes its sound from, before open; null
    // (the default) records no sound. Each recording needs its own.
    void setAudioInput(std::unique_ptr<AudioInput> input);
    // Any thread, at any time: sound from now on is silence, or not.
    void setAudioMuted(bool muted);
    // Of the recording opened last; final once finish has returned.
    AudioOutcome audioOutcome() const { return sound_.outcome(); }

  private:
    CaptureError writePictures();
    // Encodes the sound the timeline has ready into the file.
    void encodeAudio();
    void release();

    // Owned by whichever thread the engine lets use the writer (open and
    // finish on the controlling thread, write on the capture thread).
    std::unique_ptr<MfH264Encoder> encoder_;
    BandedConversion conversion_;
    std::unique_ptr<Win32ByteFile> file_;
    std::optional<FragmentedMp4Writer> mp4_;  // writes into *file_, so goes first
    std::u16string path_;
    bool outputMoved_ = false;  // of the recording finished last
    int32_t width_ = 0;
    int32_t height_ = 0;
    CaptureError failure_ = CaptureError::Ok;
    std::vector<EncodedPicture> pictures_;  // kept to reuse its memory

    // Sound. The encoder is set up by open, then is the writing thread's,
    // as the file is; sound_ says who owns the rest.
    WriterSound sound_;
    std::unique_ptr<MfAacEncoder> aac_;
    bool audioBroken_ = false;                // with aac_: the encoder or the file refused sound
    bool pictureWritten_ = false;             // the file's timeline starts at its first picture
    std::vector<EncodedAacFrame> aacFrames_;  // kept to reuse its memory
    int64_t lastSampleTime100ns_ = 0;         // the writing thread's
};

}  // namespace kestrelia
