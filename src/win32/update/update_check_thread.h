#pragma once

#include <windows.h>

#include <memory>

#include "core/update/update_decision.h"

namespace kestrelia {

// Posted to the control window (wParam 0, lParam 0) once an offer waits in
// its PendingUpdate.
inline constexpr UINT WM_UPDATE_AVAILABLE = WM_APP + 100;

// The offer that the start-up check found, shared by the check thread and
// the control window. Shared ownership: the check thread is never waited
// for, so the record must outlive whichever of the two ends last.
struct PendingUpdate {
    // Written once by the check thread before it posts WM_UPDATE_AVAILABLE,
    // read by the user-interface thread only after that message: the post
    // orders the two, so there is no lock.
    UpdateInfo offer;
};

// Starts the one check of this run on a thread of its own, which is not
// kept: nothing waits for it, and ending the process ends it. The address
// is KESTRELIA_UPDATE_URL's when that is set (tests, staging servers), else
// the service's. False when the thread could not be started: no offer then.
bool StartUpdateCheckThread(HWND mainWindow, std::shared_ptr<PendingUpdate> pending);

}  // namespace kestrelia
