#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrelia {

// Carries the slots of a PicturePool from the capture thread to the writer
// thread, so that the capture thread waits, rather than drops, when
// encoding falls behind, and never waits for more than the pool allows.
//
// The capture thread takes an empty slot, converts into it and queues it;
// the writer thread pops it, encodes it and recycles it. Closing the input
// is the end marker: the writer drains what is queued and then sees the
// end. Stopping is the emergency brake: both sides give up at once.
class PictureQueue {
  public:
    struct Queued {
        int32_t slot = 0;
        int64_t presentationTime90k = 0;
    };

    PictureQueue() = default;
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // Starts over with slots 0 to slotCount - 1, all empty. Only while no
    // other thread uses the queue.
    void reset(int32_t slotCount);

    // Capture thread. takeEmpty waits for a free slot and returns nothing
    // once the queue is stopped or its input closed. A slot that is not
    // queued goes back with returnEmpty.
    std::optional<int32_t> takeEmpty();
    void push(int32_t slot, int64_t presentationTime90k);
    void returnEmpty(int32_t slot);

    // Writer thread. pop waits for a picture and returns nothing once the
    // input is closed and drained, or the queue is stopped.
    std::optional<Queued> pop();
    void recycle(int32_t slot);

    // Control thread: no more pictures will be pushed.
    void closeInput();
    // Any thread: wakes every waiter; takeEmpty and pop give up from now on.
    void stop();

    // Pictures queued or being encoded; read from any thread.
    int32_t depth() const { return depth_.load(std::memory_order_relaxed); }

  private:
    std::mutex mutex_;
    std::condition_variable emptyAvailable_;   // the capture thread waits on it
    std::condition_variable queuedAvailable_;  // the writer thread waits on it
    // Guarded by mutex_: free slots, and a ring of queued ones as large as
    // the pool so that queuing never allocates.
    std::vector<int32_t> empty_;
    std::vector<Queued> ring_;
    size_t ringHead_ = 0;
    size_t ringCount_ = 0;
    bool inputClosed_ = false;
    bool stopped_ = false;

    // Written under mutex_, read lock-free by status displays.
    std::atomic<int32_t> depth_{0};
};

}  // namespace kestrelia
