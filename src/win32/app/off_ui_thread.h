#pragma once

#include <windows.h>

#include <functional>

namespace kestrelia {

// Runs work on a thread of its own while the calling user-interface thread
// goes on painting its windows and answering messages sent to them, for up
// to timeoutMs. Input and posted messages (clicks, the tray's callbacks)
// stay queued until it returns, so that nothing starts a second action in
// the middle of the first. False when the work did not end in time: it
// then runs on by itself, so it must own all it touches.
bool RunOffUiThread(std::function<void()> work, DWORD timeoutMs);

}  // namespace kestrelia
