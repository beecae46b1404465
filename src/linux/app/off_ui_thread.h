#pragma once

#include <functional>

#include "capture/capture_error.h"

namespace kestrelia {

// Runs work on a thread of its own and returns what it returned, while the
// calling user-interface thread goes on serving every event but the user's
// input: the windows repaint and the timers run, yet no second command
// arrives meanwhile. Every nudgeMs, nudge runs on the calling thread.
//
// The portal's start waits for the desktop's question and then for the
// stream's first frame, which some desktops (wlroots' screen copy) send
// only once something on the screen has changed: a repaint of a window of
// ours is such a change, even when it paints the same pixels.
CaptureError RunOffUiThread(const std::function<CaptureError()>& work,
                            const std::function<void()>& nudge, int nudgeMs);

}  // namespace kestrelia
