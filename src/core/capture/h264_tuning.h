#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelia {

// How the Linux writer's x264 encoder spends the processor on a recording of
// a given size, at the nominal 30 frames a second.
struct H264Tuning {
    // x264's speed/quality preset.
    std::string_view x264Preset;
    // Frames encoded at once. x264 would take one and a half per processor;
    // each is a set of picture buffers, and at 30 frames a second one per
    // processor keeps up just as well.
    int32_t frameThreads = 1;
    // Frames the rate control looks ahead, each a buffered picture; 0 keeps
    // the preset's own.
    int32_t lookaheadFrames = 0;
};

// The preset follows the pixels each processor has to encode per second.
// With deblocking off, which the encoder does at every preset, the slower
// presets keep sharp screen content clearly better (SSIM 0.985 at veryfast
// against 0.94 at ultrafast on a busy cell pattern at 1920x1080), but at
// 3840x2160 on two processors only the fastest keeps up with 30 frames a
// second while the grab and the colour conversion share the same processors.
H264Tuning H264TuningFor(int32_t width, int32_t height, uint32_t processors);

}  // namespace kestrelia
