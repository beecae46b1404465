#pragma once

#include <cstdint>

#include "core/convert/yuv_picture.h"

namespace kestrelia {

// Converts two rows of BGRX pixels, width (even) pixels each, into two rows
// of luma and one row of chroma. For the interleaved layout cr must be cb + 1.
// The target must not overlap the source or itself: the kernels are compiled
// on that promise, which is what lets the compiler vectorise them.
using RowPairKernel = void (*)(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                               uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr, int32_t width);

enum class InstructionSet : uint8_t {
    Baseline,  // what every x86-64 processor runs (SSE2)
    Avx2,
};

// The widest set this processor and its operating system run, asked once.
InstructionSet AvailableInstructionSet();

// The same arithmetic compiled for each set, giving the same bytes.
RowPairKernel RowPairKernelFor(ChromaLayout layout, InstructionSet instructions);

}  // namespace kestrelia
