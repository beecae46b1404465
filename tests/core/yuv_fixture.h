#pragma once

#include <cstdint>
#include <vector>

#include "core/capture/frame.h"
#include "core/convert/yuv_picture.h"

namespace kestrelia::testing {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A BGRX frame as a grabber delivers it: rows strideBytes apart, stored
// top-down or bottom-up. Coordinates are always from the top left.
class BgrxFrame {
  public:
    BgrxFrame(int32_t width, int32_t height, RowOrder rowOrder = RowOrder::TopDown,
              int32_t rowPaddingBytes = 0);

    // Pseudo-random bytes everywhere, the unused fourth byte and the row
    // padding included.
    void fillWithNoise(uint32_t seed);
    void set(int32_t x, int32_t y, Rgb colour);
    Rgb at(int32_t x, int32_t y) const;
    FrameView view() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

  private:
    size_t offset(int32_t x, int32_t y) const;

    int32_t width_;
    int32_t height_;
    int32_t strideBytes_;
    RowOrder rowOrder_;
    std::vector<uint8_t> bytes_;
};

// A 4:2:0 picture in memory of its own, each row followed by rowPaddingBytes
// that the conversion must leave alone.
class YuvBuffer {
  public:
    YuvBuffer(int32_t width, int32_t height, ChromaLayout layout, int32_t rowPaddingBytes = 0);
    YuvBuffer(const YuvBuffer&) = delete;
    YuvBuffer& operator=(const YuvBuffer&) = delete;

    const YuvPicture& picture() const { return picture_; }
    uint8_t luma(int32_t x, int32_t y) const;
    // In chroma samples: x < width / 2, y < height / 2.
    uint8_t cb(int32_t x, int32_t y) const;
    uint8_t cr(int32_t x, int32_t y) const;
    bool paddingUntouched() const;

  private:
    int32_t chromaStep() const;

    std::vector<uint8_t> bytes_;
    YuvPicture picture_;
    int32_t rowPaddingBytes_;
};

// Whether two pictures of the same size hold the same samples, whatever
// their layouts and strides.
bool SameSamples(const YuvBuffer& a, const YuvBuffer& b);

// The largest distance of any sample from BT.709 computed exactly: full-range
// RGB to limited-range YUV, chroma from the mean of each 2x2 block.
double LargestErrorFromExact(const BgrxFrame& frame, const YuvBuffer& picture);

}  // namespace kestrelia::testing
