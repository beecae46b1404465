#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/capture/capture_error.h"
#include "core/capture/capture_region.h"
#include "core/capture/frame.h"
#include "core/capture/stream_region.h"

namespace kestrelia {

// Byte order of a stream's 32-bit pixels.
enum class PixelOrder : uint8_t {
    Bgrx,  // blue, green, red, unused: what the engine takes
    Rgbx,  // red and blue swapped
};

// Copies region (in source pixels, possibly reaching past the source) of a
// top-down source into target, width x height of region in BGRX rows
// targetStrideBytes apart. Whatever of region lies off the source is black.
void CropFrame(const FrameView& source, PixelOrder order, const CaptureRegion& region,
               uint8_t* target, int32_t targetStrideBytes);

// region of source viewed in place, without a copy, when it lies wholly on
// source; nothing when any of it lies off.
std::optional<FrameView> RegionInPlace(const FrameView& source, const CaptureRegion& region);

// The newest frame of a stream that delivers frames only when the screen
// changes, kept for a consumer that wants one on its own grid: each use gets
// the newest frame, as often as it asks. The frames are the producer's own
// buffers, lent rather than copied: the slot holds one at a time, and gives
// it back when a newer one replaces it or the producer withdraws it, never
// while the consumer uses it.
//
// One producer thread lends, withdraws and ends; one consumer thread
// acquires, releases and takes. The mutex guards every member; the producer
// waits on changed_ for the consumer's use to end, which lasts one frame's
// write: its conversion, and whatever wait the writer has for room in its
// queue, which the encoder's progress bounds.
class NewestFrame {
  public:
    // Producer: frame becomes the newest; its pixels stay untouched until
    // the slot gives token back. Returns the token of the frame it replaced
    // (null for none), which the consumer no longer uses.
    const void* lend(const FrameView& frame, PixelOrder order, const void* token);
    // Producer: the buffer token is going away. Once this returns, the slot
    // no longer holds it; uses fail with GrabFailed until the next lend.
    void withdraw(const void* token);
    // Producer: the stream is gone; uses fail with StreamEnded from now on.
    void end();

    // Consumer: waits up to timeoutMs for the first frame or the end, and
    // gives the frame's size (zero when none came).
    StreamSize waitForFirst(int64_t timeoutMs);

    // Consumer: the newest frame, in place, until release; the producer
    // cannot replace it meanwhile. GrabFailed before the first frame,
    // StreamEnded once the stream ended; no release is due after a failure.
    CaptureError acquire(FrameView& frame, PixelOrder& order);
    void release();

    // Consumer: crops the newest frame as CropFrame does into target, which
    // is resized to region, with the failures of acquire.
    CaptureError take(const CaptureRegion& region, std::vector<uint8_t>& target);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    FrameView frame_;  // the lent buffer's pixels, once a frame came
    const void* token_ = nullptr;
    PixelOrder order_ = PixelOrder::Bgrx;
    bool inUse_ = false;
    bool ended_ = false;
};

}  // namespace kestrelia
