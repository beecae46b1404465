#pragma once

#include <cstdint>
#include <vector>

#include "core/capture/frame.h"

namespace kestrelia::test_support {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A BGRX picture laid out as a grabber delivers it: rows strideBytes apart,
// stored top-down or bottom-up. Coordinates are always from the top left.
class BgrxPicture {
  public:
    BgrxPicture(int32_t width, int32_t height, RowOrder rowOrder = RowOrder::TopDown,
                int32_t rowPaddingBytes = 0);

    void fillRect(int32_t left, int32_t top, int32_t width, int32_t height, Rgb colour);
    void fill(Rgb colour) { fillRect(0, 0, width_, height_, colour); }
    // Colour bars moving four pixels a frame above a still, detailed
    // background: steady motion without scene cuts.
    void drawMovingBars(int32_t frameIndex);
    // Pseudo-random pixels that no encoder can squeeze.
    void drawNoise(uint32_t seed);

    FrameView view() const;

  private:
    uint8_t* pixel(int32_t x, int32_t y);

    int32_t width_;
    int32_t height_;
    int32_t strideBytes_;
    RowOrder rowOrder_;
    std::vector<uint8_t> bytes_;
};

}  // namespace kestrelia::test_support
