#include "core/convert/row_pair_kernels.h"

namespace kestrelia {
namespace {

// BT.709 in 16-bit fixed point, scaled from full-range RGB to the 219 luma
// and 224 chroma levels of limited range.
constexpr int kShift = 16;
constexpr int Fixed(double value) {
    return static_cast<int>(value * (1 << kShift) + (value < 0 ? -0.5 : 0.5));
}
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1 - kKr - kKb;
constexpr double kLuma = 219.0 / 255;
constexpr double kChroma = 224.0 / 255;
constexpr int kRy = Fixed(kKr * kLuma);
constexpr int kGy = Fixed(kKg * kLuma);
constexpr int kBy = Fixed(kKb * kLuma);
constexpr int kRu = Fixed(-kKr / (2 - 2 * kKb) * kChroma);
constexpr int kGu = Fixed(-kKg / (2 - 2 * kKb) * kChroma);
constexpr int kBu = Fixed(0.5 * kChroma);
constexpr int kRv = Fixed(0.5 * kChroma);
constexpr int kGv = Fixed(-kKg / (2 - 2 * kKr) * kChroma);
constexpr int kBv = Fixed(-kKb / (2 - 2 * kKr) * kChroma);
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma sums four pixels: two more bits, rounded.
constexpr int kChromaOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

// The hot loop of recording, in plain code that the compiler vectorises for
// whichever target the function it is inlined into has. Every pointer comes
// from a __restrict parameter of that function: without that promise a byte
// store might alias anything, and the loops stayed scalar. The interleaved
// layout writes Cr beside Cb through the same pointer, so that the compiler
// sees pairs of stores it can interleave.
template <ChromaLayout kLayout>
[[gnu::always_inline]] inline void ConvertRowPair(
    const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint8_t* __restrict lumaTop,
    uint8_t* __restrict lumaBottom, uint8_t* __restrict cb, uint8_t* __restrict cr, int32_t width) {
    constexpr int32_t kStep = kLayout == ChromaLayout::Interleaved ? 2 : 1;
    uint8_t* const crSamples = kLayout == ChromaLayout::Interleaved ? cb + 1 : cr;
    // Separate loops for the two luma rows ran faster than one loop for both.
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = top + 4 * x;
        lumaTop[x] =
            static_cast<uint8_t>((kRy * p[2] + kGy * p[1] + kBy * p[0] + kLumaOffset) >> kShift);
    }
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* q = bottom + 4 * x;
        lumaBottom[x] =
            static_cast<uint8_t>((kRy * q[2] + kGy * q[1] + kBy * q[0] + kLumaOffset) >> kShift);
    }
    for (int32_t x = 0; x < width / 2; ++x) {
        const uint8_t* p = top + 8 * x;
        const uint8_t* q = bottom + 8 * x;
        const int b = p[0] + p[4] + q[0] + q[4];
        const int g = p[1] + p[5] + q[1] + q[5];
        const int r = p[2] + p[6] + q[2] + q[6];
        cb[kStep * x] =
            static_cast<uint8_t>((kRu * r + kGu * g + kBu * b + kChromaOffset) >> (kShift + 2));
        crSamples[kStep * x] =
            static_cast<uint8_t>((kRv * r + kGv * g + kBv * b + kChromaOffset) >> (kShift + 2));
    }
}

template <ChromaLayout kLayout>
void ConvertRowPairBaseline(const uint8_t* __restrict top, const uint8_t* __restrict bottom,
                            uint8_t* __restrict lumaTop, uint8_t* __restrict lumaBottom,
                            uint8_t* __restrict cb, uint8_t* __restrict cr, int32_t width) {
    ConvertRowPair<kLayout>(top, bottom, lumaTop, lumaBottom, cb, cr, width);
}

// target rather than target_clones: the clones need the loader's ifunc
// support, which Windows executables do not have.
template <ChromaLayout kLayout>
__attribute__((target("avx2"))) void ConvertRowPairAvx2(
    const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint8_t* __restrict lumaTop,
    uint8_t* __restrict lumaBottom, uint8_t* __restrict cb, uint8_t* __restrict cr, int32_t width) {
    ConvertRowPair<kLayout>(top, bottom, lumaTop, lumaBottom, cb, cr, width);
}

InstructionSet AskProcessor() {
    // Filled in by a constructor of libgcc's, which need not have run yet
    // when another static initialiser converts a frame.
    __builtin_cpu_init();
    // AVX2 counts only where the operating system also saves the registers.
    return __builtin_cpu_supports("avx2") ? InstructionSet::Avx2 : InstructionSet::Baseline;
}

}  // namespace

InstructionSet AvailableInstructionSet() {
    static const InstructionSet available = AskProcessor();
    return available;
}

RowPairKernel RowPairKernelFor(ChromaLayout layout, InstructionSet instructions) {
    const bool interleaved = layout == ChromaLayout::Interleaved;
    if (instructions == InstructionSet::Avx2) {
        return interleaved ? &ConvertRowPairAvx2<ChromaLayout::Interleaved>
                           : &ConvertRowPairAvx2<ChromaLayout::Planar>;
    }
    return interleaved ? &ConvertRowPairBaseline<ChromaLayout::Interleaved>
                       : &ConvertRowPairBaseline<ChromaLayout::Planar>;
}

}  // namespace kestrelia
