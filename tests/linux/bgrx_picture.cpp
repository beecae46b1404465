/*
 * Builds synthetic 32-bit BGRX test frames in a byte buffer, stored with either row order and with
 * optional padding bytes after each row. Every drawing method writes through pixel(), which maps a
 * picture row to its stored row, so callers always draw top-down whatever the storage order.
 * view() hands out a FrameView pointing into the picture's own bytes, so that view is usable only
 * while the picture lives.
 */
#include "bgrx_picture.h"

#include <cstddef>

namespace kestrelia::test_support {

BgrxPicture::BgrxPicture(int32_t width, int32_t height, RowOrder rowOrder, int32_t rowPaddingBytes)
    : width_(width),
      height_(height),
      strideBytes_(width * 4 + rowPaddingBytes),
      rowOrder_(rowOrder),
      // Padding is filled with a loud colour so that reading it would show.
      bytes_(static_cast<size_t>(strideBytes_) * height, 0xA5) {}

uint8_t* BgrxPicture::pixel(int32_t x, int32_t y) {
    // Bottom-up storage keeps the top picture row last, e.g. with height 4, y 0 maps to stored row
    // 3, at byte 3 * stride + x * 4.
    const int32_t row = rowOrder_ == RowOrder::TopDown ? y : height_ - 1 - y;
    return bytes_.data() + static_cast<size_t>(row) * strideBytes_ + static_cast<size_t>(x) * 4;
}

void BgrxPicture::fillRect(int32_t left, int32_t top, int32_t width, int32_t height, Rgb colour) {
    for (int32_t y = top; y < top + height; ++y) {
        for (int32_t x = left; x < left + width; ++x) {
            uint8_t* bgrx = pixel(x, y);
            bgrx[0] = colour.blue;
            bgrx[1] = colour.green;
            bgrx[2] = colour.red;
            // The X byte is always written as zero.
            bgrx[3] = 0;
        }
    }
}

void BgrxPicture::drawMovingBars(int32_t frameIndex) {
    static constexpr Rgb kBars[] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                    {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {40, 40, 40}};
    // Eight bars across the width, at least one pixel each; frame f colours column x like column x
    // + 4f, so the bars slide left 4 pixels per frame, e.g. width 64, frame 1: column 4 takes bar
    // (4 + 4) / 8 = 1.
    const int32_t barWidth = width_ / 8 > 0 ? width_ / 8 : 1;
    for (int32_t x = 0; x < width_; ++x) {
        const Rgb colour = kBars[((x + frameIndex * 4) / barWidth) % 8];
        fillRect(x, 0, 1, height_ / 2, colour);
    }
    // A still, detailed lower half, like a desktop under a moving window:
    // cheap to predict, dear to code afresh, so the encoder sees no scene cuts.
    for (int32_t y = height_ / 2; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            // The cast keeps the value mod 256, e.g. x 1, y 1: (7 + 13 + 1) * 5 = 105, giving
            // shade 105 and green 150.
            const auto shade = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 17) * 5);
            fillRect(x, y, 1, 1, Rgb{shade, static_cast<uint8_t>(255 - shade), shade});
        }
    }
}

void BgrxPicture::drawNoise(uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            // A linear congruential step whose unsigned arithmetic wraps mod 2^32; the same seed
            // always yields the same picture.
            state = state * 1664525u + 1013904223u;
            uint8_t* bgrx = pixel(x, y);
            bgrx[0] = static_cast<uint8_t>(state >> 24);
            bgrx[1] = static_cast<uint8_t>(state >> 16);
            bgrx[2] = static_cast<uint8_t>(state >> 8);
        }
    }
}

FrameView BgrxPicture::view() const {
    return FrameView{bytes_.data(), width_, height_, strideBytes_, rowOrder_};
}

}  // namespace kestrelia::test_support
