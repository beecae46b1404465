#pragma once

#include <windows.h>

namespace kestrelia {

// State of one region selection, zero-filled by the caller.
struct RegionSelection {
    HWND window;
    POINT dragStart;  // client coordinates, which are screen coordinates here
    POINT dragCurrent;
    bool dragging;
    RECT result;  // all 0 unless a rectangle was chosen
};

inline constexpr wchar_t kRegionSelectorClass[] = L"RegionSelectorClass";

// Covers the primary screen with a half-transparent black window and lets
// the user drag out a rectangle; Escape cancels. Runs its own message loop
// and returns when the selection is over: true when result has a positive
// width and height.
bool SelectRegion(HINSTANCE instance, RegionSelection& selection);

// The selector's window procedure, for tests that drive it with messages.
LRESULT CALLBACK RegionSelectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kestrelia
