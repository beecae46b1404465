#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrelia {

// Runs work on a thread of its own and returns once it has returned, while
// the calling user-interface thread goes on serving every event but the
// user's input: the windows repaint and the timers run, yet no second
// command arrives meanwhile. Every nudgeMs, nudge runs on the calling
// thread; an empty nudge never runs. The work bounds its own time: this
// waits for it however long it takes.
void WaitOffUiThread(const std::function<void()>& work, const std::function<void()>& nudge = {},
                     int nudgeMs = 0);

// As WaitOffUiThread, handing back what work returned.
//
// The portal's start waits for the desktop's question and then for the
// stream's first frame, which some desktops (wlroots' screen copy) send
// only once something on the screen has changed: a repaint of a window of
// ours is such a change, even when it paints the same pixels.
template <typename Work>
std::invoke_result_t<Work&> RunOffUiThread(Work work, const std::function<void()>& nudge = {},
                                           int nudgeMs = 0) {
    std::optional<std::invoke_result_t<Work&>> result;  // written by the worker, read after it
    WaitOffUiThread([&] { result.emplace(work()); }, nudge, nudgeMs);
    return std::move(*result);
}

}  // namespace kestrelia
