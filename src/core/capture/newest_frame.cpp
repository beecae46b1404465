/*
 * Crops grabbed frames and hands a producer's newest frame to a consumer without copying. The
 * producer calls lend with each new buffer, and the call blocks while the consumer holds the frame
 * between acquire and release. take runs acquire, CropFrame and release in one call. A single
 * mutex and condition variable carry the state between the two threads, and end wakes any waiter.
 */
#include "core/capture/newest_frame.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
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
    // Clamping to the source leaves left..right as the part of the region that actually has
    // pixels. For a region at left -10, width 20, on a 100-wide source, this gives 0..10.
    const int64_t left = std::clamp<int64_t>(region.left, 0, source.width);
    const int64_t right = std::clamp<int64_t>(regionRight, 0, source.width);
    const int64_t top = std::clamp<int64_t>(region.top, 0, source.height);
    const int64_t bottom = std::clamp<int64_t>(regionBottom, 0, source.height);
    for (int64_t row = 0; row < region.height; ++row) {
        uint8_t* out = target + row * targetStrideBytes;
        std::memset(out, 0, static_cast<size_t>(region.width) * 4);
        const int64_t sourceRow = region.top + row;
        // Rows above or below the source, or a region wholly beside it, stay as the zeroed row,
        // that is black.
        if (sourceRow < top || sourceRow >= bottom || left >= right) {
            continue;
        }
        const uint8_t* in = source.pixels + sourceRow * source.strideBytes + left * 4;
        // In the -10 example, the copied pixels start 10 pixels into the output row; the first 10
        // stay black.
        uint8_t* into = out + (left - region.left) * 4;
        const size_t count = static_cast<size_t>(right - left);
        if (order == PixelOrder::Bgrx) {
            std::memcpy(into, in, count * 4);
            continue;
        }
        // Rgbx input: red and blue trade places per pixel, while green and the unused byte are
        // kept.
        for (size_t i = 0; i < count; ++i) {
            into[i * 4] = in[i * 4 + 2];
            into[i * 4 + 1] = in[i * 4 + 1];
            into[i * 4 + 2] = in[i * 4];
            into[i * 4 + 3] = in[i * 4 + 3];
        }
    }
}

std::optional<FrameView> RegionInPlace(const FrameView& source, const CaptureRegion& region) {
    // Any part off the source would need black fill, which a view in place cannot give. The caller
    // then has to crop with a copy.
    if (region.left < 0 || region.top < 0 || region.width <= 0 || region.height <= 0 ||
        int64_t{region.left} + region.width > source.width ||
        int64_t{region.top} + region.height > source.height) {
        return std::nullopt;
    }
    // The view keeps the source's stride, so each row still steps across the full source width.
    return FrameView{source.pixels + static_cast<ptrdiff_t>(region.top) * source.strideBytes +
                         static_cast<ptrdiff_t>(region.left) * 4,
                     region.width, region.height, source.strideBytes, RowOrder::TopDown};
}

const void* NewestFrame::lend(const FrameView& frame, PixelOrder order, const void* token) {
    const void* replaced = nullptr;
    {
        std::unique_lock lock(mutex_);
        // The previous buffer can only be handed back once the consumer has released it.
        changed_.wait(lock, [this] { return !inUse_; });
        // The replaced token is read under the lock, so the producer learns exactly which buffer
        // it may reuse.
        replaced = token_;
        frame_ = frame;
        order_ = order;
        token_ = token;
    }
    changed_.notify_all();
    return replaced;
}

void NewestFrame::withdraw(const void* token) {
    std::unique_lock lock(mutex_);
    // A withdraw of a buffer that a later lend already replaced leaves the newer frame alone.
    if (token == nullptr || token != token_) {
        return;
    }
    changed_.wait(lock, [this] { return !inUse_; });
    frame_ = {};
    token_ = nullptr;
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
    // The predicate also holds on timeout, so the state is checked again after the wait.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [this] { return ended_ || frame_.pixels != nullptr; });
    if (ended_ || frame_.pixels == nullptr) {
        return {};
    }
    return {frame_.width, frame_.height};
}

CaptureError NewestFrame::acquire(FrameView& frame, PixelOrder& order) {
    const std::lock_guard lock(mutex_);
    if (ended_) {
        return CaptureError::StreamEnded;
    }
    if (frame_.pixels == nullptr) {
        return CaptureError::GrabFailed;
    }
    // Set under the lock before returning, so lend and withdraw block until release.
    inUse_ = true;
    frame = frame_;
    order = order_;
    return CaptureError::Ok;
}

void NewestFrame::release() {
    {
        const std::lock_guard lock(mutex_);
        inUse_ = false;
    }
    changed_.notify_all();
}

CaptureError NewestFrame::take(const CaptureRegion& region, std::vector<uint8_t>& target) {
    if (region.width <= 0 || region.height <= 0 || region.width > kMaxRegionSidePixels ||
        region.height > kMaxRegionSidePixels) {
        return CaptureError::RegionTooLarge;
    }
    // Sized first: running out of memory here must not leave the frame in use.
    target.resize(static_cast<size_t>(region.width) * static_cast<size_t>(region.height) * 4);
    FrameView frame;
    PixelOrder order = PixelOrder::Bgrx;
    if (const CaptureError acquired = acquire(frame, order); acquired != CaptureError::Ok) {
        return acquired;
    }
    // CropFrame does not fail, so release is always reached once acquire succeeded.
    CropFrame(frame, order, region, target.data(), region.width * 4);
    release();
    return CaptureError::Ok;
}

}  // namespace kestrelia
