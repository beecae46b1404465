/*
 * Turns X server pixel layouts into the BGRX bytes that frames use. IsBgrx selects a plain
 * row-by-row copy. Otherwise CanConvertToBgrx limits layouts to 16, 24 or 32 bits with one
 * contiguous run per colour mask. ConvertToBgrx then reads each pixel with ReadPixel and scales
 * each colour to 8 bits with a ChannelReader built from that colour's mask.
 */
#include "linux/x11/pixel_layout.h"

#include <bit>
#include <cstring>

namespace kestrelia {
namespace {

constexpr bool IsOneRunOfBits(uint32_t mask) {
    if (mask == 0) {
        return false;
    }
    const uint32_t shifted = mask >> std::countr_zero(mask);
    // Shifting the run down to bit 0 must leave a number of the form 2^n - 1: 0xf8 becomes 0x1f,
    // and 0x1f & 0x20 is 0. For 0x101, 0x101 & 0x102 is 0x100, so a mask with two runs fails.
    return (shifted & (shifted + 1)) == 0;
}

class ChannelReader {
  public:
    explicit ChannelReader(uint32_t mask)
        : mask_(mask), shift_(std::countr_zero(mask)), maximum_(mask >> shift_) {}

    uint8_t operator()(uint32_t pixel) const {
        const uint32_t value = (pixel & mask_) >> shift_;
        if (maximum_ >= 255) {
            // Channels of 8 bits or more keep their top 8 bits: a 10-bit channel with maximum 1023
            // shifts right by 2.
            return static_cast<uint8_t>(value >> (std::bit_width(maximum_) - 8));
        }
        // Narrower channels scale with rounding: for 5 bits, 31 gives 255 and 16 gives 132.
        return static_cast<uint8_t>((value * 255 + maximum_ / 2) / maximum_);
    }

  private:
    uint32_t mask_;
    int shift_;
    uint32_t maximum_;
};

uint32_t ReadPixel(const uint8_t* bytes, int32_t bytesPerPixel, bool mostSignificantByteFirst) {
    uint32_t pixel = 0;
    for (int32_t i = 0; i < bytesPerPixel; ++i) {
        // Builds the value from its most significant byte down, so LSB-first bytes 11 22 33 read
        // as 0x332211.
        const uint32_t byte = bytes[mostSignificantByteFirst ? i : bytesPerPixel - 1 - i];
        pixel = (pixel << 8) | byte;
    }
    return pixel;
}

}  // namespace

bool IsBgrx(const PixelLayout& layout) {
    return layout.bitsPerPixel == 32 && !layout.mostSignificantByteFirst &&
           layout.redMask == 0xff0000 && layout.greenMask == 0x00ff00 &&
           layout.blueMask == 0x0000ff;
}

bool CanConvertToBgrx(const PixelLayout& layout) {
    const bool supportedSize =
        layout.bitsPerPixel == 16 || layout.bitsPerPixel == 24 || layout.bitsPerPixel == 32;
    return supportedSize && IsOneRunOfBits(layout.redMask) && IsOneRunOfBits(layout.greenMask) &&
           IsOneRunOfBits(layout.blueMask);
}

void ConvertToBgrx(const uint8_t* source, int32_t sourceStrideBytes, const PixelLayout& layout,
                   int32_t width, int32_t height, uint8_t* target, int32_t targetStrideBytes) {
    if (IsBgrx(layout)) {
        for (int32_t row = 0; row < height; ++row) {
            std::memcpy(target + int64_t{row} * targetStrideBytes,
                        source + int64_t{row} * sourceStrideBytes, size_t(width) * 4);
        }
        return;
    }
    const ChannelReader red(layout.redMask);
    const ChannelReader green(layout.greenMask);
    const ChannelReader blue(layout.blueMask);
    const int32_t bytesPerPixel = layout.bitsPerPixel / 8;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = source + int64_t{row} * sourceStrideBytes;
        uint8_t* out = target + int64_t{row} * targetStrideBytes;
        for (int32_t column = 0; column < width; ++column) {
            const uint32_t pixel = ReadPixel(in, bytesPerPixel, layout.mostSignificantByteFirst);
            out[0] = blue(pixel);
            out[1] = green(pixel);
            out[2] = red(pixel);
            out[3] = 0;
            in += bytesPerPixel;
            out += 4;
        }
    }
}

}  // namespace kestrelia
