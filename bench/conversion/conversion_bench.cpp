// The colour conversion of one frame of noise, on the calling thread alone
// and in two bands (the writer's split of a 2160p frame on two processors).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "capture/frame.h"
#include "encode/banded_conversion.h"
#include "encode/bgrx_to_yuv420.h"
#include "encode/ffmpeg_handles.h"

namespace kestrelia {
namespace {

std::vector<uint8_t> Noise(int32_t width, int32_t height) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    uint32_t seed = 1;
    for (uint8_t& byte : bytes) {
        seed = seed * 1'103'515'245u + 12'345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

AvFramePtr NewFrame(int32_t width, int32_t height) {
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame.get(), 0);
    return frame;
}

void Convert(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const auto bands = static_cast<int32_t>(state.range(2));
    const std::vector<uint8_t> pixels = Noise(width, height);
    const FrameView source{pixels.data(), width, height, width * 4, RowOrder::TopDown};
    AvFramePtr target = NewFrame(width, height);
    BandedConversion converter;
    if (!converter.open(width, height, bands)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (!converter.convert(source, *target)) {
            state.SkipWithError("convert failed");
            return;
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Convert)
    ->ArgNames({"width", "height", "bands"})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kestrelia

BENCHMARK_MAIN();
