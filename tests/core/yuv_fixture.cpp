/*
 * This fixture builds test frames and checks what a converter writes. BgrxFrame holds a
 * four-byte-per-pixel image in either row order, with optional row padding. YuvBuffer holds a
 * picture whose chroma is halved in width and height, either planar or interleaved, with every
 * byte starting as a marker. After a converter writes through the buffer's picture,
 * paddingUntouched proves it left the padding alone. SameSamples compares two outputs sample by
 * sample, and LargestErrorFromExact measures how far they are from an exact BT.709 limited-range
 * conversion done in doubles.
 */
#include "yuv_fixture.h"

#include <algorithm>
#include <cmath>

namespace kestrelia::testing {
namespace {

// Every YuvBuffer byte starts as this marker, so any padding byte that differs was written by the
// converter.
constexpr uint8_t kUntouched = 0xA5;

struct Yuv {
    double luma;
    double cb;
    double cr;
};

// The colour is weighted 0.2126, 0.7152 and 0.0722 into luma, which is then scaled into 16..235;
// chroma is centred on 128. For example, white gives luma 235 and both chroma 128, and black gives
// luma 16. Each divisor is 2 × (1 − weight), so the colour differences span ±0.5 before scaling by
// 224.
Yuv ExactBt709Limited(double red, double green, double blue) {
    const double r = red / 255;
    const double g = green / 255;
    const double b = blue / 255;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16 + 219 * luma, 128 + 224 * (b - luma) / 1.8556, 128 + 224 * (r - luma) / 1.5748};
}

}  // namespace

// The stride is four bytes per pixel plus the padding; the vector starts zeroed.
BgrxFrame::BgrxFrame(int32_t width, int32_t height, RowOrder rowOrder, int32_t rowPaddingBytes)
    : width_(width),
      height_(height),
      strideBytes_(width * 4 + rowPaddingBytes),
      rowOrder_(rowOrder),
      bytes_(static_cast<size_t>(strideBytes_) * height) {}

void BgrxFrame::fillWithNoise(uint32_t seed) {
    for (uint8_t& byte : bytes_) {
        // A linear congruential step keeps only the top byte of each state, so a given seed always
        // yields the same bytes, padding included.
        seed = seed * 1'103'515'245u + 12'345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
}

size_t BgrxFrame::offset(int32_t x, int32_t y) const {
    // BottomUp stores row y at height − 1 − y; with height 4, y = 0 is the fourth row in memory.
    const int32_t row = rowOrder_ == RowOrder::BottomUp ? height_ - 1 - y : y;
    return static_cast<size_t>(row) * strideBytes_ + static_cast<size_t>(x) * 4;
}

void BgrxFrame::set(int32_t x, int32_t y, Rgb colour) {
    // The fourth byte of the pixel is left as it was.
    uint8_t* pixel = &bytes_[offset(x, y)];
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
}

Rgb BgrxFrame::at(int32_t x, int32_t y) const {
    const uint8_t* pixel = &bytes_[offset(x, y)];
    return {pixel[2], pixel[1], pixel[0]};
}

FrameView BgrxFrame::view() const {
    return {bytes_.data(), width_, height_, strideBytes_, rowOrder_};
}

YuvBuffer::YuvBuffer(int32_t width, int32_t height, ChromaLayout layout, int32_t rowPaddingBytes)
    : rowPaddingBytes_(rowPaddingBytes) {
    const bool interleaved = layout == ChromaLayout::Interleaved;
    // For example, width 8 with 3 padding bytes gives a luma stride of 11, a planar chroma stride
    // of 4 + 3 = 7 and an interleaved stride of 11, since Cb and Cr pairs fill the whole width.
    const ptrdiff_t lumaStride = width + rowPaddingBytes;
    const ptrdiff_t chromaStride = (interleaved ? width : width / 2) + rowPaddingBytes;
    const ptrdiff_t lumaBytes = lumaStride * height;
    const ptrdiff_t chromaPlaneBytes = chromaStride * (height / 2);
    bytes_.assign(lumaBytes + chromaPlaneBytes * (interleaved ? 1 : 2), kUntouched);
    uint8_t* cb = bytes_.data() + lumaBytes;
    // Interleaved Cr starts one byte after Cb and shares its stride, which is why chromaStep is 2
    // for that layout.
    uint8_t* cr = interleaved ? cb + 1 : cb + chromaPlaneBytes;
    picture_ = {bytes_.data(), lumaStride, cb, cr, chromaStride, layout, width, height};
}

int32_t YuvBuffer::chromaStep() const {
    return picture_.layout == ChromaLayout::Interleaved ? 2 : 1;
}

uint8_t YuvBuffer::luma(int32_t x, int32_t y) const {
    return picture_.luma[y * picture_.lumaStrideBytes + x];
}

uint8_t YuvBuffer::cb(int32_t x, int32_t y) const {
    return picture_.cb[y * picture_.chromaStrideBytes + x * chromaStep()];
}

uint8_t YuvBuffer::cr(int32_t x, int32_t y) const {
    return picture_.cr[y * picture_.chromaStrideBytes + x * chromaStep()];
}

bool YuvBuffer::paddingUntouched() const {
    // The check covers the rowPaddingBytes bytes that follow the first usedBytes bytes of a row.
    auto untouched = [&](const uint8_t* row, ptrdiff_t usedBytes) {
        return std::all_of(row + usedBytes, row + usedBytes + rowPaddingBytes_,
                           [](uint8_t byte) { return byte == kUntouched; });
    };
    const YuvPicture& p = picture_;
    for (int32_t y = 0; y < p.height; ++y) {
        if (!untouched(p.luma + y * p.lumaStrideBytes, p.width)) {
            return false;
        }
    }
    // For interleaved chroma, a row uses width / 2 pairs of two bytes each; rows are measured from
    // the Cb pointer.
    const ptrdiff_t chromaRowBytes = p.width / 2 * chromaStep();
    for (int32_t y = 0; y < p.height / 2; ++y) {
        // An interleaved row's Cr samples end one byte after its Cb samples.
        if (!untouched(p.cb + y * p.chromaStrideBytes, chromaRowBytes) ||
            (p.layout == ChromaLayout::Planar &&
             !untouched(p.cr + y * p.chromaStrideBytes, chromaRowBytes))) {
            return false;
        }
    }
    return true;
}

// Only a's dimensions are walked, and padding is ignored, so buffers that differ in padding or
// layout can still match.
bool SameSamples(const YuvBuffer& a, const YuvBuffer& b) {
    const YuvPicture& p = a.picture();
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            if (a.luma(x, y) != b.luma(x, y)) {
                return false;
            }
        }
    }
    for (int32_t y = 0; y < p.height / 2; ++y) {
        for (int32_t x = 0; x < p.width / 2; ++x) {
            if (a.cb(x, y) != b.cb(x, y) || a.cr(x, y) != b.cr(x, y)) {
                return false;
            }
        }
    }
    return true;
}

double LargestErrorFromExact(const BgrxFrame& frame, const YuvBuffer& picture) {
    double largest = 0;
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            const Rgb c = frame.at(x, y);
            const double exact = ExactBt709Limited(c.red, c.green, c.blue).luma;
            // The exact value is not rounded, so even a converter that rounds perfectly shows an
            // error of up to 0.5.
            largest = std::max(largest, std::abs(picture.luma(x, y) - exact));
        }
    }
    for (int32_t y = 0; y < frame.height() / 2; ++y) {
        for (int32_t x = 0; x < frame.width() / 2; ++x) {
            // Each chroma sample is measured against the exact conversion of the average colour of
            // its 2 × 2 block; with an odd width or height, the last column or row has no chroma
            // sample of its own.
            double red = 0;
            double green = 0;
            double blue = 0;
            for (int32_t dy = 0; dy < 2; ++dy) {
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const Rgb c = frame.at(2 * x + dx, 2 * y + dy);
                    red += c.red / 4.0;
                    green += c.green / 4.0;
                    blue += c.blue / 4.0;
                }
            }
            const Yuv exact = ExactBt709Limited(red, green, blue);
            largest = std::max({largest, std::abs(picture.cb(x, y) - exact.cb),
                                std::abs(picture.cr(x, y) - exact.cr)});
        }
    }
    return largest;
}

}  // namespace kestrelia::testing
