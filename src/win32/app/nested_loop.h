#pragma once

namespace kestrelia {

// Serves the thread's messages until a WM_QUIT arrives (posted by the modal
// window that started the loop, from its WM_DESTROY). Returns the quit's
// exit code.
int RunNestedMessageLoop();

}  // namespace kestrelia
