#include "encode/av_frame_picture.h"

namespace kestrelia {

std::optional<YuvPicture> YuvPictureOf(AVFrame& frame) {
    // The core picture has one stride for both chroma planes, as FFmpeg's
    // own buffers for yuv420p do.
    if (frame.format != AV_PIX_FMT_YUV420P || frame.data[0] == nullptr ||
        frame.data[1] == nullptr || frame.data[2] == nullptr ||
        frame.linesize[1] != frame.linesize[2]) {
        return std::nullopt;
    }
    return YuvPicture{.luma = frame.data[0],
                      .lumaStrideBytes = frame.linesize[0],
                      .cb = frame.data[1],
                      .cr = frame.data[2],
                      .chromaStrideBytes = frame.linesize[1],
                      .layout = ChromaLayout::Planar,
                      .width = frame.width,
                      .height = frame.height};
}

}  // namespace kestrelia
