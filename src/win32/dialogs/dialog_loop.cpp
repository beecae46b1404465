/*
 * Runs a nested GetMessageW loop until the dialog's handle has been cleared and a quit arrives. A
 * quit that arrives earlier is held back and posted again after the loop.
 */
#include "win32/dialogs/dialog_loop.h"

#include <optional>

namespace kestrelia {

void RunDialogLoop(const HWND& dialog) {
    std::optional<WPARAM> outerQuitCode;
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) {
            break;
        }
        if (got == 0) {
            if (dialog == nullptr) {
                break;
            }
            outerQuitCode = message.wParam;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (outerQuitCode) {
        PostQuitMessage(static_cast<int>(*outerQuitCode));
    }
}

}  // namespace kestrelia
