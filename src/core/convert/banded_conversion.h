#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/capture/frame.h"
#include "core/capture/thread_starter.h"
#include "core/convert/bgrx_to_yuv.h"
#include "core/convert/yuv_picture.h"

namespace kestrelia {

// Colour conversion split into horizontal bands converted at the same time:
// the calling thread takes the first band and helper threads the others. At
// 3840x2160 the grab takes 7 to 15 ms, and the conversion took 9 to 25 ms
// before its loops were vectorised, which together overran the capture
// thread's 33 ms. Vectorised it takes about 6 ms; in two bands the capture
// thread's share of it halves.
//
// open and close belong to the thread that sets up the recording; convert to
// the capture thread. The helpers only ever run while convert waits for them,
// so that the frame they read stays valid.
class BandedConversion {
  public:
    BandedConversion() = default;
    ~BandedConversion();
    BandedConversion(const BandedConversion&) = delete;
    BandedConversion& operator=(const BandedConversion&) = delete;

    // False for a size the converter cannot take or when a helper thread
    // cannot be started. The helpers do the capture thread's work while it
    // waits for them, so the platform starts them at its priority.
    bool open(int32_t width, int32_t height, int32_t bands,
              const ThreadStarter& startHelper = StdThreadStarter());
    bool convert(const FrameView& source, const YuvPicture& target);
    // Stops the helpers. Safe to call when not open.
    void close();

  private:
    void runHelper(int32_t band);

    BgrxToYuv converter_;  // set by open, then only read
    int32_t bands_ = 1;
    std::vector<std::thread> helpers_;

    std::mutex mutex_;
    std::condition_variable jobPosted_;      // helpers wait on it
    std::condition_variable bandsFinished_;  // convert waits on it
    // Guarded by mutex_: the frame in hand, numbered so that each helper
    // converts its band of it once.
    const FrameView* source_ = nullptr;
    const YuvPicture* target_ = nullptr;
    uint64_t jobNumber_ = 0;
    int32_t bandsPending_ = 0;
    bool stopping_ = false;
};

}  // namespace kestrelia
