#include "capture/newest_frame.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kestrelia {

void CropFrame(const FrameView& source, PixelOrder order, const CaptureRegion& region,
               uint8_t* target, int32_t targetStrideBytes) {
    if (region.width <= 0 || region.height <= 0) {
        return;
    }
    // Edges in 64 bits: the right and bottom of a region near the 32-bit
    // limits lie past them.
    const int64_t regionRight = int64_t{region.left} + region.width;
    const int64_t regionBottom = int64_t{region.top} + region.height;
    const int64_t left = std::clamp<int64_t>(region.left, 0, source.width);
    const int64_t right = std::clamp<int64_t>(regionRight, 0, source.width);
    const int64_t top = std::clamp<int64_t>(region.top, 0, source.height);
    const int64_t bottom = std::clamp<int64_t>(regionBottom, 0, source.height);
    for (int64_t row = 0; row < region.height; ++row) {
        uint8_t* out = target + row * targetStrideBytes;
        std::memset(out, 0, static_cast<size_t>(region.width) * 4);
        const int64_t sourceRow = region.top + row;
        if (sourceRow < top || sourceRow >= bottom || left >= right) {
            continue;
        }
        const uint8_t* in = source.pixels + sourceRow * source.strideBytes + left * 4;
        uint8_t* into = out + (left - region.left) * 4;
        const size_t count = static_cast<size_t>(right - left);
        if (order == PixelOrder::Bgrx) {
            std::memcpy(into, in, count * 4);
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            into[i * 4] = in[i * 4 + 2];
            into[i * 4 + 1] = in[i * 4 + 1];
            into[i * 4 + 2] = in[i * 4];
            into[i * 4 + 3] = in[i * 4 + 3];
        }
    }
}

void NewestFrame::publish(const FrameView& frame, PixelOrder order) {
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    {
        const std::lock_guard lock(mutex_);
        pixels_.resize(rowBytes * static_cast<size_t>(frame.height));
        for (int32_t row = 0; row < frame.height; ++row) {
            std::memcpy(pixels_.data() + row * rowBytes,
                        frame.pixels + static_cast<size_t>(row) * frame.strideBytes, rowBytes);
        }
        frame_ = {pixels_.data(), frame.width, frame.height, static_cast<int32_t>(rowBytes),
                  RowOrder::TopDown};
        order_ = order;
    }
    changed_.notify_all();
}

void NewestFrame::end() {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

StreamSize NewestFrame::waitForFirst(int64_t timeoutMs) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [this] { return ended_ || frame_.pixels != nullptr; });
    if (ended_ || frame_.pixels == nullptr) {
        return {};
    }
    return {frame_.width, frame_.height};
}

CaptureError NewestFrame::take(const CaptureRegion& region, std::vector<uint8_t>& target) {
    const std::lock_guard lock(mutex_);
    if (ended_) {
        return CaptureError::StreamEnded;
    }
    if (frame_.pixels == nullptr) {
        return CaptureError::GrabFailed;
    }
    if (region.width <= 0 || region.height <= 0 || region.width > kMaxRegionSidePixels ||
        region.height > kMaxRegionSidePixels) {
        return CaptureError::RegionTooLarge;
    }
    target.resize(static_cast<size_t>(region.width) * static_cast<size_t>(region.height) * 4);
    CropFrame(frame_, order_, region, target.data(), region.width * 4);
    return CaptureError::Ok;
}

}  // namespace kestrelia
