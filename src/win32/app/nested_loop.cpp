/*
 * Pumps the thread's messages until GetMessageW returns WM_QUIT (zero) or fails (minus one), then
 * returns the last message's wParam.
 */
#include "win32/app/nested_loop.h"

#include <windows.h>

namespace kestrelia {

int RunNestedMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace kestrelia
