/*
 * Pumps the thread's messages until WM_QUIT, offering each to mainWindow's accelerators first, and
 * returns the quit's exit code.
 */
#include "win32/app/message_loop.h"

namespace kestrelia {

int RunMessageLoop(HACCEL accelerators, HWND mainWindow) {
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 on failure, so both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(mainWindow, accelerators, &message) == 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace kestrelia
