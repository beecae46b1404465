#pragma once

#include <cstdint>

#include "core/capture/frame.h"
#include "core/convert/yuv_picture.h"

namespace kestrelia {

// Converts grabbed BGRX frames into 4:2:0 pictures for H.264 with BT.709
// weights, from full-range RGB to limited-range YUV: what the file is tagged
// with, so that players show the colours the screen had. Chroma is the plain
// mean of each 2x2 block, which keeps the colour of one-pixel lines. Both
// chroma layouts get the same samples.
class BgrxToYuv {
  public:
    // False for a size the encoder cannot take (odd or not positive).
    bool open(int32_t width, int32_t height);

    // target must be a picture of the opened size, with rows long enough and
    // planes that overlap neither each other nor the source; the source must
    // have the opened size too.
    bool convert(const FrameView& source, const YuvPicture& target) const;

    // Whether convert would take this pair; fits lets a caller check once and
    // then convert bands of row pairs on several threads at once.
    bool fits(const FrameView& source, const YuvPicture& target) const;
    // Converts the rows [2 * firstRowPair, 2 * endRowPair) of a pair that fits.
    void convertRowPairs(const FrameView& source, const YuvPicture& target, int32_t firstRowPair,
                         int32_t endRowPair) const;
    int32_t rowPairs() const { return height_ / 2; }

  private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace kestrelia
