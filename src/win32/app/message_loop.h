#pragma once

#include <windows.h>

namespace kestrelia {

// The program's message loop: runs until WM_QUIT and returns its exit code.
// Keyboard accelerators are translated for mainWindow whichever of its
// controls has the focus, so that they keep working after a click on a
// button.
int RunMessageLoop(HACCEL accelerators, HWND mainWindow);

}  // namespace kestrelia
