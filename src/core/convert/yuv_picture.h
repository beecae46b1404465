#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrelia {

// How the two chroma components of a 4:2:0 picture lie in memory.
enum class ChromaLayout : uint8_t {
    Planar,       // I420 (FFmpeg's yuv420p): a Cb plane and a Cr plane
    Interleaved,  // NV12 (Media Foundation's H.264 input): one plane of Cb,Cr pairs
};

// A writable 4:2:0 picture: width x height luma samples and one Cb and one Cr
// sample for each 2x2 block. The encoder owns the memory. Interleaved
// pictures have cb point at the first Cb,Cr pair and cr at cb + 1, so that a
// chroma sample is two bytes on from the one before; planar ones have two
// separate planes of one chroma stride.
struct YuvPicture {
    uint8_t* luma = nullptr;
    ptrdiff_t lumaStrideBytes = 0;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    ptrdiff_t chromaStrideBytes = 0;
    ChromaLayout layout = ChromaLayout::Planar;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace kestrelia
