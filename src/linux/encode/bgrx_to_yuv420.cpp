#include "encode/bgrx_to_yuv420.h"

namespace kestrelia {

bool BgrxToYuv420::open(int32_t width, int32_t height) {
    // The sizes match, so the filter only shapes the 2:1 chroma subsampling.
    // Area averaging takes the plain mean of each 2x2 block, keeping the
    // colour of one-pixel lines that point sampling would drop, and costs
    // less than bilinear (about 7 against 8 ms a 1080p frame on the dev box).
    scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P,
                                 SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler_) {
        return false;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    constexpr int kFullRange = 1;
    constexpr int kLimitedRange = 0;
    constexpr int kNeutral = 1 << 16;
    if (sws_setColorspaceDetails(scaler_.get(), bt709, kFullRange, bt709, kLimitedRange, 0,
                                 kNeutral, kNeutral) < 0) {
        scaler_.reset();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool BgrxToYuv420::convert(const FrameView& source, AVFrame& target) {
    if (!scaler_ || source.pixels == nullptr || source.width != width_ ||
        source.height != height_ || source.strideBytes < width_ * 4) {
        return false;
    }
    // A bottom-up image is read from its last row in memory with a negative
    // stride, so the picture comes out upright without a copy.
    const uint8_t* firstRow = source.pixels;
    int stride = source.strideBytes;
    if (source.rowOrder == RowOrder::BottomUp) {
        firstRow += static_cast<ptrdiff_t>(source.height - 1) * source.strideBytes;
        stride = -stride;
    }
    const uint8_t* const planes[] = {firstRow};
    const int strides[] = {stride};
    const int rows =
        sws_scale(scaler_.get(), planes, strides, 0, height_, target.data, target.linesize);
    return rows == height_;
}

}  // namespace kestrelia
