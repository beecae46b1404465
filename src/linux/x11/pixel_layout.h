#pragma once

#include <cstdint>

namespace kestrelia {

// How an X server lays out the pixels of a ZPixmap image of a TrueColor
// visual: the bits of one pixel, their byte order and where each colour sits.
struct PixelLayout {
    int32_t bitsPerPixel = 32;
    bool mostSignificantByteFirst = false;
    uint32_t redMask = 0xff0000;
    uint32_t greenMask = 0x00ff00;
    uint32_t blueMask = 0x0000ff;

    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// Pixels of this layout already are the frame's bytes: blue, green, red and
// one unused byte, so they can be handed on without touching them.
bool IsBgrx(const PixelLayout& layout);

// 16, 24 or 32 bits a pixel, each colour one run of set bits.
bool CanConvertToBgrx(const PixelLayout& layout);

// Converts width x height pixels of a layout that CanConvertToBgrx into BGRX
// rows at target. Colours narrower than 8 bits are stretched so that their
// full value becomes 255.
void ConvertToBgrx(const uint8_t* source, int32_t sourceStrideBytes, const PixelLayout& layout,
                   int32_t width, int32_t height, uint8_t* target, int32_t targetStrideBytes);

}  // namespace kestrelia
