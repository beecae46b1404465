#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/capture/capture_region.h"
#include "core/dialogs/dialog_placement.h"
#include "win32/widgets/wide_text.h"

namespace kestrelia {

// A constant text of the core, as the Windows API takes it.
inline std::wstring WideCopy(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// The top-left corner of a window of this outer size centred on the
// owner's window rectangle, inside the work area of the owner's monitor.
inline POINT CentredOnWindow(HWND owner, SIZE outer) {
    RECT rect{};
    GetWindowRect(owner, &rect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ScreenRect workArea{};
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        workArea = {work.left, work.top, work.right, work.bottom};
    }
    const ScreenPoint at =
        PlacedOnOwner({rect.left, rect.top, rect.right, rect.bottom}, outer.cx, outer.cy, workArea);
    return {at.x, at.y};
}

// Brings a dialog that runs already to the front; false when none does.
inline bool RaiseDialog(HWND dialog) {
    if (dialog == nullptr) {
        return false;
    }
    BringWindowToTop(dialog);
    SetForegroundWindow(dialog);
    return true;
}

}  // namespace kestrelia
