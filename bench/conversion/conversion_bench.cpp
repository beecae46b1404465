// The colour conversion of one frame of noise into I420 and NV12, on the
// calling thread alone and in two bands (the writer's split of a 2160p frame
// on two processors).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/capture/frame.h"
#include "core/convert/banded_conversion.h"
#include "core/convert/yuv_picture.h"

namespace kestrelia {
namespace {

// Fills four bytes a pixel, matching the width * 4 stride that Convert gives the source, from a
// linear congruential generator seeded with 1, so every run converts the same frame. Only the top
// byte of each state is kept, because the low bits of such a generator repeat in short cycles.
std::vector<uint8_t> Noise(int32_t width, int32_t height) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    uint32_t seed = 1;
    for (uint8_t& byte : bytes) {
        seed = seed * 1'103'515'245u + 12'345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Planes packed one after the other, as both encoders lay them out.
YuvPicture PictureIn(std::vector<uint8_t>& bytes, int32_t width, int32_t height,
                     ChromaLayout layout) {
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    // Luma comes first, then chroma at half a byte a pixel. For 1920x1080 that is 2,073,600 luma
    // bytes and 3,110,400 in all. Interleaved chroma is one plane of stride width, with its second
    // channel one byte on. Planar chroma is two quarter-size planes of stride width / 2.
    bytes.resize(lumaBytes * 3 / 2);
    uint8_t* chroma = bytes.data() + lumaBytes;
    if (layout == ChromaLayout::Interleaved) {
        return {bytes.data(), width, chroma, chroma + 1, width, layout, width, height};
    }
    return {bytes.data(), width, chroma, chroma + lumaBytes / 4, width / 2, layout, width, height};
}

void Convert(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const auto bands = static_cast<int32_t>(state.range(2));
    const auto layout = static_cast<ChromaLayout>(state.range(3));
    const std::vector<uint8_t> pixels = Noise(width, height);
    const FrameView source{pixels.data(), width, height, width * 4, RowOrder::TopDown};
    std::vector<uint8_t> bytes;
    // target points into bytes, so bytes must stay alive and must not be resized while target is
    // used.
    const YuvPicture target = PictureIn(bytes, width, height, layout);
    BandedConversion converter;
    // The converter is opened once, before the loop, so only convert is timed. ClobberMemory keeps
    // the compiler from dropping the writes to target.
    if (!converter.open(width, height, bands)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (!converter.convert(source, target)) {
            state.SkipWithError("convert failed");
            return;
        }
        benchmark::ClobberMemory();
    }
}

constexpr int64_t kI420 = static_cast<int64_t>(ChromaLayout::Planar);
constexpr int64_t kNv12 = static_cast<int64_t>(ChromaLayout::Interleaved);

// This registers six runs: 1080p with one band, and 2160p with one and two bands, each in both
// layouts. Real time measures wall clock rather than the calling thread's CPU alone.
BENCHMARK(Convert)
    ->ArgNames({"width", "height", "bands", "nv12"})
    ->ArgsProduct({{1920}, {1080}, {1}, {kI420, kNv12}})
    ->ArgsProduct({{3840}, {2160}, {1, 2}, {kI420, kNv12}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kestrelia

BENCHMARK_MAIN();
