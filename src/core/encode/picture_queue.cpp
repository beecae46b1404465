/*
 * Hands slots between the capture and writer threads through one mutex, which guards a stack of
 * free slots and a fixed ring of queued ones. Each side waits on its own condition variable. A
 * slot goes from takeEmpty to push, pop and recycle, while returnEmpty puts back a slot that was
 * never pushed. Waiters are notified after the lock is dropped.
 */
#include "core/encode/picture_queue.h"

namespace kestrelia {

void PictureQueue::reset(int32_t slotCount) {
    const std::lock_guard lock(mutex_);
    empty_.clear();
    // Taken from the back: slot 0 first.
    for (int32_t slot = slotCount - 1; slot >= 0; --slot) {
        empty_.push_back(slot);
    }
    // The ring holds every slot at once, so push cannot overrun it while only taken slots are
    // pushed.
    ring_.assign(static_cast<size_t>(slotCount > 0 ? slotCount : 0), Queued{});
    ringHead_ = 0;
    ringCount_ = 0;
    inputClosed_ = false;
    stopped_ = false;
    depth_.store(0, std::memory_order_relaxed);
}

std::optional<int32_t> PictureQueue::takeEmpty() {
    std::unique_lock lock(mutex_);
    emptyAvailable_.wait(lock, [this] { return stopped_ || inputClosed_ || !empty_.empty(); });
    // A closed input makes takeEmpty give up even while free slots remain.
    if (stopped_ || inputClosed_) {
        return std::nullopt;
    }
    // Last in, first out: a queue that never fills never touches its
    // deeper pictures, whose memory then is never mapped in.
    const int32_t slot = empty_.back();
    empty_.pop_back();
    return slot;
}

void PictureQueue::push(int32_t slot, int64_t presentationTime90k) {
    {
        const std::lock_guard lock(mutex_);
        ring_[(ringHead_ + ringCount_) % ring_.size()] = Queued{slot, presentationTime90k};
        ++ringCount_;
        // depth_ counts from push until recycle, so a picture being encoded still counts.
        depth_.fetch_add(1, std::memory_order_relaxed);
    }
    queuedAvailable_.notify_one();
}

void PictureQueue::returnEmpty(int32_t slot) {
    {
        const std::lock_guard lock(mutex_);
        empty_.push_back(slot);
    }
    emptyAvailable_.notify_one();
}

std::optional<PictureQueue::Queued> PictureQueue::pop() {
    std::unique_lock lock(mutex_);
    queuedAvailable_.wait(lock, [this] { return stopped_ || inputClosed_ || ringCount_ > 0; });
    // A closed input still lets queued pictures through in push order; only an empty ring ends
    // pop.
    if (stopped_ || ringCount_ == 0) {
        return std::nullopt;
    }
    const Queued next = ring_[ringHead_];
    ringHead_ = (ringHead_ + 1) % ring_.size();
    --ringCount_;
    return next;
}

void PictureQueue::recycle(int32_t slot) {
    {
        const std::lock_guard lock(mutex_);
        empty_.push_back(slot);
        depth_.fetch_sub(1, std::memory_order_relaxed);
    }
    emptyAvailable_.notify_one();
}

void PictureQueue::closeInput() {
    {
        const std::lock_guard lock(mutex_);
        inputClosed_ = true;
    }
    emptyAvailable_.notify_all();
    queuedAvailable_.notify_all();
}

void PictureQueue::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    emptyAvailable_.notify_all();
    queuedAvailable_.notify_all();
}

}  // namespace kestrelia
