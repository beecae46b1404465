/*
 * Moves frames of a fixed pool between a stack of free frames and a ring of queued ones, all under
 * one mutex, with one condition variable waking the capture side when a frame is freed and another
 * waking the encoder side when one is queued. Each frame goes takeEmpty, push, pop, recycle;
 * depth_ rises at push and falls only at recycle, so a popped frame still counts while it is
 * encoded. closeInput lets pop drain the ring before it ends, while stop ends both waits at once.
 */
#include "encode/frame_queue.h"

namespace kestrelia {

void FrameQueue::reset(std::vector<AvFramePtr> pool) {
    std::lock_guard lock(mutex_);
    pool_ = std::move(pool);
    empty_.clear();
    for (const AvFramePtr& frame : pool_) {
        empty_.push_back(frame.get());
    }
    // The ring is as long as the pool, and only a frame taken from the free stack can be pushed,
    // so ringCount_ never outgrows the ring.
    ring_.assign(pool_.size(), QueuedFrame{});
    ringHead_ = 0;
    ringCount_ = 0;
    inputClosed_ = false;
    stopped_ = false;
    depth_.store(0, std::memory_order_relaxed);
}

AVFrame* FrameQueue::takeEmpty() {
    std::unique_lock lock(mutex_);
    emptyAvailable_.wait(lock, [this] { return stopped_ || inputClosed_ || !empty_.empty(); });
    if (stopped_ || inputClosed_) {
        return nullptr;
    }
    // Last in, first out: a queue that never fills never touches its
    // deeper frames, whose memory then is never mapped in.
    AVFrame* frame = empty_.back();
    empty_.pop_back();
    return frame;
}

void FrameQueue::push(AVFrame* frame, int64_t pts) {
    {
        std::lock_guard lock(mutex_);
        // With a pool of 4, head 3 and count 2, the new frame lands in slot (3+2)%4 = 1, wrapping
        // past the end.
        ring_[(ringHead_ + ringCount_) % ring_.size()] = QueuedFrame{frame, pts};
        ++ringCount_;
        depth_.fetch_add(1, std::memory_order_relaxed);
    }
    queuedAvailable_.notify_one();
}

void FrameQueue::returnEmpty(AVFrame* frame) {
    {
        std::lock_guard lock(mutex_);
        empty_.push_back(frame);
    }
    emptyAvailable_.notify_one();
}

std::optional<FrameQueue::QueuedFrame> FrameQueue::pop() {
    std::unique_lock lock(mutex_);
    queuedAvailable_.wait(lock, [this] { return stopped_ || inputClosed_ || ringCount_ > 0; });
    // Unlike takeEmpty, a closed input still hands out queued frames; only an empty ring or stop
    // ends the wait with nothing.
    if (stopped_ || ringCount_ == 0) {
        return std::nullopt;
    }
    const QueuedFrame next = ring_[ringHead_];
    ringHead_ = (ringHead_ + 1) % ring_.size();
    --ringCount_;
    return next;
}

void FrameQueue::recycle(AVFrame* frame) {
    {
        std::lock_guard lock(mutex_);
        empty_.push_back(frame);
        depth_.fetch_sub(1, std::memory_order_relaxed);
    }
    emptyAvailable_.notify_one();
}

void FrameQueue::closeInput() {
    {
        std::lock_guard lock(mutex_);
        inputClosed_ = true;
    }
    emptyAvailable_.notify_all();
    queuedAvailable_.notify_all();
}

void FrameQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    emptyAvailable_.notify_all();
    queuedAvailable_.notify_all();
}

}  // namespace kestrelia
