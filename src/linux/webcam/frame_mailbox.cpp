/*
 * Keeps one slot under a mutex: put overwrites it and raises a flag, and take empties it and
 * lowers the flag.
 */
#include "linux/webcam/frame_mailbox.h"

#include <utility>

namespace kestrelia {

bool FrameMailbox::put(QImage frame) {
    QImage replaced;  // freed outside the lock
    const std::lock_guard lock(mutex_);
    replaced = std::exchange(newest_, std::move(frame));
    // Only the put that finds the flag down returns true.
    return !std::exchange(wakeUpPosted_, true);
}

QImage FrameMailbox::take() {
    const std::lock_guard lock(mutex_);
    wakeUpPosted_ = false;
    return std::exchange(newest_, QImage());
}

}  // namespace kestrelia
