#pragma once

#include <cstdint>
#include <string>

#include "capture/capture_error.h"
#include "encode/ffmpeg_handles.h"
#include "encode/h264_nominal_rate.h"

namespace kestrelia {

// Writes H.264 packets into a fragmented MP4 that stays playable while it
// grows: the header goes out first, and every keyframe closes a fragment that
// is handed to the OS at once, so a killed process loses at most the frames
// since the last keyframe plus what the encoder still held.
//
// Each packet is held back until the next one arrives, so that its duration is
// the true gap to its successor (a pause leaves no gap in the timeline).
//
// One thread at a time: the encoder thread while recording, the control
// thread before and after.
class FragmentedMp4Muxer {
  public:
    // Creates the file and writes the header for encoder's stream. On failure
    // no file is left behind.
    CaptureError open(const std::string& utf8Path, const AVCodecContext& encoder);

    // packet is in the encoder's time base; it is consumed.
    CaptureError write(AVPacket& packet);

    // Writes the held packet, lasting lastDuration in the encoder's time base,
    // then the trailer, and closes the file. Closes it even when writing fails.
    CaptureError close(int64_t lastDuration);

    // Closes the file as it is, for a recording being thrown away or one whose
    // writes already failed.
    void abandon();

    bool isOpen() const { return output_ != nullptr; }

  private:
    CaptureError writeHeld();

    H264NominalRate nominalRate_;
    AvFormatContextPtr output_;
    AVStream* stream_ = nullptr;  // owned by output_
    AVRational encoderTimeBase_{0, 1};
    AvPacketPtr held_;
};

}  // namespace kestrelia
