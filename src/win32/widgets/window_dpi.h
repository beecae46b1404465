#pragma once

#include <windows.h>

#include "core/app/main_layout.h"
#include "win32/imagery/gdi_handles.h"

namespace kestrelia {

// Sizes for windows laid out in 96-DPI pixels (main_layout.h) and shown at
// the DPI of their monitor. Every window of the program scales through these,
// so all of them follow the one rule of dpi_scale.h.

// The window's DPI: its monitor's under per-monitor awareness, the system's
// on systems older than Windows 10 1607.
int WindowDpi(HWND window);

// The primary monitor's DPI as it is now, for windows placed on that monitor
// wherever they happen to be; the system's on systems older than 8.1.
int PrimaryMonitorDpi();

// A 96-DPI control rectangle at `dpi`.
ControlRect ScaleRectForDpi(const ControlRect& rect96, int dpi);

// The outer size of a window of this style whose 96-DPI outer size (frame,
// caption and menu bar included) is outer96: its client area scaled, inside
// the frame the system draws at `dpi`.
SIZE OuterSizeForDpi(SIZE outer96, DWORD style, DWORD exStyle, bool hasMenu, int dpi);

// The outer size of a window of this style whose client area is client96
// at 96 DPI, scaled to `dpi`: for windows laid out by their inside, where
// the frame must not eat into the controls.
SIZE OuterSizeForClientDpi(SIZE client96, DWORD style, DWORD exStyle, bool hasMenu, int dpi);

// One of the interface fonts, its pixel height scaled to `dpi`.
FontPtr CreateUiFont(const FontStyle& style, int dpi);

// Moves and sizes a child window to its 96-DPI rectangle scaled to `dpi`.
void PlaceChild(HWND child, const ControlRect& rect96, int dpi);

}  // namespace kestrelia
