#pragma once

#include <cstdint>
#include <string>

#include "core/capture/h264_tuning.h"
#include "linux/encode/ffmpeg_handles.h"

namespace kestrelia {

// Encoder and stream clock. 90 kHz holds whole milliseconds exactly (90 ticks)
// and is what MP4 tools expect for video.
inline constexpr AVRational kMediaTimeBase{1, 90'000};

// libx264 for screen recordings: yuv420p at the average bit rate, one
// keyframe a second, no B-frames, BT.709 limited-range colour tags. Nothing
// when libx264 is missing or refuses the size or preset.
AvCodecContextPtr OpenH264Encoder(int32_t width, int32_t height, const H264Tuning& tuning);

}  // namespace kestrelia
