#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  private:
    CaptureError writePictures();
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
};

}  // namespace kestrelia
