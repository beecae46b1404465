#include "core/capture/h264_tuning.h"

#include <algorithm>

#include "core/capture/video_writer.h"

namespace kestrelia {
namespace {

constexpr uint32_t kMostFrameThreads = 16;

struct PresetStep {
    int64_t mostPixelsPerSecondPerProcessor;
    std::string_view x264Preset;
    int32_t lookaheadFrames;
};

// From bench/run record and bench/run quality on two processors: 1920x1080
// (31 million pixels a second per processor) holds 30 frames a second at
// veryfast with room to spare; 3840x2160 (124 million) only at ultrafast,
// where superfast needs about 1.9 processors for the encoding alone.
constexpr PresetStep kSteps[] = {
    {45'000'000, "veryfast", 5},
    {80'000'000, "superfast", 0},
};
constexpr std::string_view kFastestPreset = "ultrafast";

}  // namespace

H264Tuning H264TuningFor(int32_t width, int32_t height, uint32_t processors) {
    const uint32_t usable = std::clamp<uint32_t>(processors, 1, kMostFrameThreads);
    const int64_t pixelsPerSecond =
        static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0) * kNominalFramesPerSecond;
    const int64_t perProcessor = pixelsPerSecond / usable;
    H264Tuning tuning{kFastestPreset, static_cast<int32_t>(usable), 0};
    for (const PresetStep& step : kSteps) {
        if (perProcessor <= step.mostPixelsPerSecondPerProcessor) {
            tuning.x264Preset = step.x264Preset;
            tuning.lookaheadFrames = step.lookaheadFrames;
            break;
        }
    }
    return tuning;
}

}  // namespace kestrelia
