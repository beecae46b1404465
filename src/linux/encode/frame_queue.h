#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "encode/ffmpeg_handles.h"

namespace kestrelia {

// Carries converted frames from the capture thread to the encoder thread
// through a small fixed pool, so that recording allocates nothing per frame
// and the capture thread waits, rather than drops, when encoding falls behind.
//
// The capture thread takes an empty frame, fills it and queues it; the
// encoder thread pops it, encodes it and recycles it. Closing the input is the
// end marker: the encoder drains what is queued and then sees the end.
// Stopping is the emergency brake: both sides give up at once.
class FrameQueue {
  public:
    struct QueuedFrame {
        AVFrame* frame = nullptr;
        int64_t pts = 0;
    };

    FrameQueue() = default;
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Starts over with these frames, all empty, or with none. Only while no
    // other thread uses the queue.
    void reset(std::vector<AvFramePtr> pool);

    // Capture thread. takeEmpty waits for a free frame and returns nullptr
    // once the queue is stopped or closed. An empty frame that is not queued
    // goes back with returnEmpty.
    AVFrame* takeEmpty();
    void push(AVFrame* frame, int64_t pts);
    void returnEmpty(AVFrame* frame);

    // Encoder thread. pop waits for a frame and returns nothing once the input
    // is closed and drained, or the queue is stopped.
    std::optional<QueuedFrame> pop();
    void recycle(AVFrame* frame);

    // Control thread: no more frames will be pushed.
    void closeInput();
    // Any thread: wakes every waiter; takeEmpty and pop give up from now on.
    void stop();

    // Frames queued or being encoded; read from any thread.
    int32_t depth() const { return depth_.load(std::memory_order_relaxed); }

  private:
    std::vector<AvFramePtr> pool_;  // owns the frames; changed only by reset

    std::mutex mutex_;
    std::condition_variable emptyAvailable_;   // the capture thread waits on it
    std::condition_variable queuedAvailable_;  // the encoder thread waits on it
    // Guarded by mutex_: free frames, and a ring of queued frames as large as
    // the pool so that queuing never allocates.
    std::vector<AVFrame*> empty_;
    std::vector<QueuedFrame> ring_;
    size_t ringHead_ = 0;
    size_t ringCount_ = 0;
    bool inputClosed_ = false;
    bool stopped_ = false;

    // Written under mutex_, read lock-free by status displays.
    std::atomic<int32_t> depth_{0};
};

}  // namespace kestrelia
