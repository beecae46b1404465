#pragma once

#include <windows.h>

namespace kestrelia {

// The nested loop of a dialog window: serves the thread's messages until
// the window has gone and the quit that it posts from WM_DESTROY arrives.
// `dialog` is the dialog's own handle, which its window procedure clears
// when the window is destroyed.
//
// A quit that arrives while the dialog is still open was posted for an
// outer loop (say, another dialog closed under this one, or the program
// asked to end): this dialog stays open, and the quit is posted again
// once it has closed, so the outer loop still gets its turn. When the
// owner is destroyed the system destroys the dialog with it, the loop
// ends, and the owner's caller decides whether to pass that quit on.
void RunDialogLoop(const HWND& dialog);

}  // namespace kestrelia
