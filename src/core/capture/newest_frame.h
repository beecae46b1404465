#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "capture/capture_error.h"
#include "capture/capture_region.h"
#include "capture/frame.h"
#include "capture/stream_region.h"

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

// The newest frame of a stream that delivers frames only when the screen
// changes, kept for a consumer that wants one on its own grid: each take
// gets the newest frame, as often as it asks. One producer thread publishes
// and ends; one consumer thread takes. The mutex guards every member.
class NewestFrame {
  public:
    // Producer: keeps a copy of frame, replacing the one before.
    void publish(const FrameView& frame, PixelOrder order);
    // Producer: the stream is gone; takes fail with StreamEnded from now on.
    void end();

    // Consumer: waits up to timeoutMs for the first frame or the end, and
    // gives the frame's size (zero when none came).
    StreamSize waitForFirst(int64_t timeoutMs);

    // Consumer: crops the newest frame as CropFrame does into target, which
    // is resized to region. GrabFailed before the first frame, StreamEnded
    // once the stream ended.
    CaptureError take(const CaptureRegion& region, std::vector<uint8_t>& target);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> pixels_;
    FrameView frame_;  // views pixels_ once a frame came
    PixelOrder order_ = PixelOrder::Bgrx;
    bool ended_ = false;
};

}  // namespace kestrelia
