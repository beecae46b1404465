#pragma once

#include <optional>

#include "convert/yuv_picture.h"
#include "encode/ffmpeg_handles.h"

namespace kestrelia {

// The core's view of a yuv420p frame's planes, for the colour conversion to
// write into; nothing for a frame of any other format or without its planes.
// The view is good while the frame keeps its buffers.
std::optional<YuvPicture> YuvPictureOf(AVFrame& frame);

}  // namespace kestrelia
