#pragma once

#include <cstdint>

namespace kestrelia {

// Converted frames (I420, 1.5 bytes a pixel) that may wait for the encoder.
// The queue rides out x264's slow first frames and the moments another
// program takes the processor: at 1920x1080 eight frames, a quarter of a
// second, kept gaps on two busy cores under 45 ms where four left 70 ms.
// Larger frames get fewer, within 50 MB: at 3840x2160 eight frames were
// 100 MB, and the recorder used more memory than FFmpeg's; four keep it at
// about 0.8 times FFmpeg's, where three left longer gaps. Never fewer than
// three, one being encoded, one waiting and one being filled, nor more than
// eight, since small frames encode quickly and more waiting only adds delay.
int32_t EncoderQueueFramesFor(int32_t width, int32_t height);

}  // namespace kestrelia
