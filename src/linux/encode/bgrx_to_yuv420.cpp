/*
 * Converts 32-bit BGRX pixels to limited-range BT.709 yuv420p using fixed-point integer
 * arithmetic. open fixes an even size, and fits checks that a source image and a target frame both
 * match it. convert and convertRowPairs walk pairs of rows, and each pair yields two luma rows
 * plus one row each of Cb and Cr. Row pairs are independent of one another, so any range of them
 * can be converted on its own.
 */
#include "encode/bgrx_to_yuv420.h"

#include <cstddef>

namespace kestrelia {
namespace {

// BT.709 in 16-bit fixed point, scaled from full-range RGB to the 219 luma
// and 224 chroma levels of limited range.
constexpr int kShift = 16;
constexpr int Fixed(double value) {
    // Rounds half away from zero, so negative coefficients round symmetrically with positive ones.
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
// Adds the luma floor of 16 plus half a unit for rounding; white, 255 in each channel, sums to
// about 219 << 16 plus this offset, which shifts down to 235.
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma sums four pixels: two more bits, rounded.
constexpr int kChromaOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

// Pointers to one pair of source rows and to the output rows they fill.
struct Rows {
    const uint8_t* top;
    const uint8_t* bottom;
    uint8_t* lumaTop;
    uint8_t* lumaBottom;
    uint8_t* cb;
    uint8_t* cr;
};

// The hot loop of recording: plain code that the compiler vectorises, once
// for AVX2 and once for the baseline, chosen when the program loads.
__attribute__((target_clones("avx2", "default"))) void ConvertRowPair(const Rows& rows,
                                                                      int32_t width) {
    const uint8_t* top = rows.top;
    const uint8_t* bottom = rows.bottom;
    for (int32_t x = 0; x < width; ++x) {
        // Bytes 0, 1 and 2 of each pixel are blue, green and red; byte 3 is ignored.
        const uint8_t* p = top + 4 * x;
        const uint8_t* q = bottom + 4 * x;
        rows.lumaTop[x] =
            static_cast<uint8_t>((kRy * p[2] + kGy * p[1] + kBy * p[0] + kLumaOffset) >> kShift);
        rows.lumaBottom[x] =
            static_cast<uint8_t>((kRy * q[2] + kGy * q[1] + kBy * q[0] + kLumaOffset) >> kShift);
    }
    for (int32_t x = 0; x < width / 2; ++x) {
        const uint8_t* p = top + 8 * x;
        const uint8_t* q = bottom + 8 * x;
        // Each chroma sample sums a 2x2 block; for grey the three coefficients cancel to about
        // zero, leaving only the 128 offset.
        const int b = p[0] + p[4] + q[0] + q[4];
        const int g = p[1] + p[5] + q[1] + q[5];
        const int r = p[2] + p[6] + q[2] + q[6];
        rows.cb[x] =
            static_cast<uint8_t>((kRu * r + kGu * g + kBu * b + kChromaOffset) >> (kShift + 2));
        rows.cr[x] =
            static_cast<uint8_t>((kRv * r + kGv * g + kBv * b + kChromaOffset) >> (kShift + 2));
    }
}

}  // namespace

bool BgrxToYuv420::open(int32_t width, int32_t height) {
    // Odd sizes are refused because each chroma sample covers two columns and two rows.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool BgrxToYuv420::fits(const FrameView& source, const AVFrame& target) const {
    // width_ is zero until open succeeds, so an unopened converter fits nothing.
    return width_ != 0 && source.pixels != nullptr && source.width == width_ &&
           source.height == height_ && source.strideBytes >= width_ * 4 &&
           target.format == AV_PIX_FMT_YUV420P && target.width == width_ &&
           target.height == height_;
}

bool BgrxToYuv420::convert(const FrameView& source, AVFrame& target) const {
    if (!fits(source, target)) {
        return false;
    }
    convertRowPairs(source, target, 0, rowPairs());
    return true;
}

void BgrxToYuv420::convertRowPairs(const FrameView& source, AVFrame& target, int32_t firstRowPair,
                                   int32_t endRowPair) const {
    // A bottom-up image is read from its last row in memory, so the picture
    // comes out upright without a copy.
    const auto stride = static_cast<ptrdiff_t>(source.strideBytes);
    const bool bottomUp = source.rowOrder == RowOrder::BottomUp;
    // For row 0 of a bottom-up image of height 4, this reads memory row 3.
    auto row = [&](int32_t y) { return source.pixels + (bottomUp ? height_ - 1 - y : y) * stride; };
    for (int32_t y = 2 * firstRowPair; y < 2 * endRowPair; y += 2) {
        const Rows rows{row(y),
                        row(y + 1),
                        target.data[0] + static_cast<ptrdiff_t>(y) * target.linesize[0],
                        target.data[0] + static_cast<ptrdiff_t>(y + 1) * target.linesize[0],
                        target.data[1] + static_cast<ptrdiff_t>(y / 2) * target.linesize[1],
                        target.data[2] + static_cast<ptrdiff_t>(y / 2) * target.linesize[2]};
        ConvertRowPair(rows, width_);
    }
}

}  // namespace kestrelia
