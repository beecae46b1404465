#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/capture/capture_error.h"
#include "linux/encode/ffmpeg_handles.h"

namespace kestrelia {

// FFmpeg's encoder named encoderName, set up by configure and opened with
// the private options given (name, value). The parameter sets go into the
// file's sample description, never in band: the MP4 writer needs them
// before the first sample. Null when FFmpeg lacks the encoder or it refuses
// the settings.
using EncoderOption = std::pair<std::string, std::string>;
AvCodecContextPtr OpenEncoder(const char* encoderName,
                              const std::function<void(AVCodecContext&)>& configure,
                              const std::vector<EncoderOption>& options = {});

// Sends frame to encoder (null drains it) and hands each packet that comes
// out to take, through packet, which is emptied after each. The first error
// take returns ends it and is returned; one of the encoder's is WriteFailed.
CaptureError EncodeInto(AVCodecContext& encoder, const AVFrame* frame, AVPacket& packet,
                        const std::function<CaptureError(AVPacket&)>& take);

}  // namespace kestrelia
