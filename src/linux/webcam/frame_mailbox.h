#pragma once

#include <QImage>

#include <mutex>

namespace kestrelia {

// Hands the newest camera picture from GStreamer's streaming thread to the
// user-interface thread. A picture not yet taken is replaced by a newer
// one, so a slow reader only ever skips pictures and never falls behind.
class FrameMailbox {
  public:
    // Streaming thread. True when the reader has to be woken for it: it has
    // taken everything before, so no wake-up is on its way yet.
    bool put(QImage frame);
    // User-interface thread. The newest picture, or a null image when none
    // came since the last take.
    QImage take();

  private:
    std::mutex mutex_;
    QImage newest_;              // guarded by mutex_
    bool wakeUpPosted_ = false;  // guarded by mutex_
};

}  // namespace kestrelia
