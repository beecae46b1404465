/*
 * Checks that a BGRX frame and a YUV picture match the opened size and occupy memory that does not
 * overlap. It then converts them two rows at a time, using a kernel chosen for the picture's
 * chroma layout and the machine's instruction set. fits does all of the checking, so
 * convertRowPairs can run on separate bands from several threads without repeating it. Each row
 * pair writes two luma rows and one chroma row.
 */
#include "core/convert/bgrx_to_yuv.h"

#include <cstddef>

#include "core/convert/row_pair_kernels.h"

namespace kestrelia {
namespace {

// The bytes a plane's rows cover, as addresses: the kernels are compiled on
// the promise that what they write overlaps nothing else they touch.
struct Span {
    uintptr_t begin;
    uintptr_t end;
};

// Ends after the last row's rowBytes, not after a full stride, so padding past the last row is not
// counted. rows is at least 1 here, since only even positive heights open.
Span SpanOf(const uint8_t* first, ptrdiff_t strideBytes, int32_t rows, ptrdiff_t rowBytes) {
    const auto begin = reinterpret_cast<uintptr_t>(first);
    return {begin, begin + static_cast<uintptr_t>(strideBytes * (rows - 1) + rowBytes)};
}

bool Overlap(Span a, Span b) {
    // Half-open ranges: spans whose ends only touch do not overlap.
    return a.begin < b.end && b.begin < a.end;
}

bool FitsPicture(const YuvPicture& picture, int32_t width, int32_t height, Span source) {
    if (picture.luma == nullptr || picture.cb == nullptr || picture.cr == nullptr ||
        picture.width != width || picture.height != height || picture.lumaStrideBytes < width) {
        return false;
    }
    const Span luma = SpanOf(picture.luma, picture.lumaStrideBytes, height, width);
    if (Overlap(luma, source)) {
        return false;
    }
    switch (picture.layout) {
        case ChromaLayout::Planar: {
            // Planar Cb and Cr each hold one byte per 2x2 block: width / 2 bytes per row over
            // height / 2 rows.
            if (picture.chromaStrideBytes < width / 2) {
                return false;
            }
            const Span cb = SpanOf(picture.cb, picture.chromaStrideBytes, height / 2, width / 2);
            const Span cr = SpanOf(picture.cr, picture.chromaStrideBytes, height / 2, width / 2);
            return !Overlap(cb, cr) && !Overlap(cb, luma) && !Overlap(cr, luma) &&
                   !Overlap(cb, source) && !Overlap(cr, source);
        }
        case ChromaLayout::Interleaved: {
            // Interleaved chroma alternates Cb and Cr in one plane, so its rows are width bytes
            // long and cr must sit one byte past cb.
            if (picture.chromaStrideBytes < width || picture.cr != picture.cb + 1) {
                return false;
            }
            const Span cbcr = SpanOf(picture.cb, picture.chromaStrideBytes, height / 2, width);
            // Cb and Cr share one span here, so only that span is checked against luma and source.
            return !Overlap(cbcr, luma) && !Overlap(cbcr, source);
        }
    }
    // Reached only for a layout value outside the enum.
    return false;
}

}  // namespace

bool BgrxToYuv::open(int32_t width, int32_t height) {
    // 4:2:0 needs whole 2x2 blocks, which is why both sides must be even.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool BgrxToYuv::fits(const FrameView& source, const YuvPicture& target) const {
    // A width_ of zero means no open has succeeded yet, so nothing fits. The stride is compared in
    // 64 bits, so width_ * 4 cannot overflow.
    if (width_ == 0 || source.pixels == nullptr || source.width != width_ ||
        source.height != height_ || source.strideBytes < int64_t{width_} * 4) {
        return false;
    }
    const Span pixels = SpanOf(source.pixels, source.strideBytes, height_, ptrdiff_t{width_} * 4);
    return FitsPicture(target, width_, height_, pixels);
}

bool BgrxToYuv::convert(const FrameView& source, const YuvPicture& target) const {
    if (!fits(source, target)) {
        return false;
    }
    convertRowPairs(source, target, 0, rowPairs());
    return true;
}

void BgrxToYuv::convertRowPairs(const FrameView& source, const YuvPicture& target,
                                int32_t firstRowPair, int32_t endRowPair) const {
    // Chosen once per call, not once per row.
    const RowPairKernel kernel = RowPairKernelFor(target.layout, AvailableInstructionSet());
    // A bottom-up image is read from its last row in memory, so the picture
    // comes out upright without a copy.
    const auto stride = static_cast<ptrdiff_t>(source.strideBytes);
    const bool bottomUp = source.rowOrder == RowOrder::BottomUp;
    // Example: for height 4 bottom-up, y 0 reads memory row 3 and y 3 reads memory row 0.
    auto row = [&](int32_t y) { return source.pixels + (bottomUp ? height_ - 1 - y : y) * stride; };
    for (int32_t y = 2 * firstRowPair; y < 2 * endRowPair; y += 2) {
        // Luma rows y and y + 1 share chroma row y / 2; for example, y 6 writes chroma row 3.
        const ptrdiff_t chromaOffset = y / 2 * target.chromaStrideBytes;
        kernel(row(y), row(y + 1), target.luma + y * target.lumaStrideBytes,
               target.luma + (y + 1) * target.lumaStrideBytes, target.cb + chromaOffset,
               target.cr + chromaOffset, width_);
    }
}

}  // namespace kestrelia
