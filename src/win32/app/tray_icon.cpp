/*
 * Keeps one notification-area icon and its popup menu for an owner window. The constructor adds
 * the icon with a tooltip and a callback message, then builds the menu. setTooltip and
 * setDurationEntry change these later, and showMenuOnRightClick turns a right-click callback into
 * a tracked menu whose choice reaches the owner as WM_COMMAND. The destructor removes the icon
 * only if adding it succeeded.
 */
#include "win32/app/tray_icon.h"

#include <string>

#include "core/app/commands.h"
#include "core/app/status_display.h"
#include "win32/widgets/wide_text.h"

namespace kestrelia {

namespace {

// The full size of the current structure, which the shell expects.
constexpr DWORD kNotifyIconDataSize = 976;
// The build stops if the structure's size differs from the constant that is passed as cbSize.
static_assert(sizeof(NOTIFYICONDATAW) == kNotifyIconDataSize);

void CopyTip(NOTIFYICONDATAW& data, std::u16string_view tip) {
    // szTip holds 128 characters, so a 200-character tip keeps its first 127 plus the terminator.
    const size_t length = std::min(tip.size(), std::size(data.szTip) - 1);
    tip.copy(reinterpret_cast<char16_t*>(data.szTip), length);
    data.szTip[length] = L'\0';
}

}  // namespace

TrayIcon::TrayIcon(HWND owner, HICON icon) : owner_(owner) {
    data_.cbSize = kNotifyIconDataSize;
    data_.hWnd = owner;
    // NIM_MODIFY and NIM_DELETE find the icon by this id together with hWnd.
    data_.uID = 1;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kTrayCallbackMessage;
    data_.hIcon = icon;
    CopyTip(data_, kReadyTooltip);
    added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;

    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, kCommandTrayShow, L"Show Window");
    AppendMenuW(menu_, MF_STRING, kCommandTrayHide, L"Hide Window");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    // The menu positions are Show 0, Hide 1, separator 2 and this entry 3, which matches
    // kTrayDurationPosition. The entry is grayed and has id 0, so choosing it sends no command.
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, 0, Wide(std::u16string(kInitialDurationEntry)));
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING, kCommandTrayExit, L"Exit");
}

TrayIcon::~TrayIcon() {
    if (added_) {
        Shell_NotifyIconW(NIM_DELETE, &data_);
    }
    if (menu_ != nullptr) {
        DestroyMenu(menu_);
    }
}

void TrayIcon::setTooltip(std::u16string_view tooltip) {
    if (!added_) {
        return;
    }
    CopyTip(data_, tooltip);
    // Only the tip flag is set, so the icon and the callback are left unchanged.
    data_.uFlags = NIF_TIP;
    Shell_NotifyIconW(NIM_MODIFY, &data_);
}

void TrayIcon::setDurationEntry(std::u16string_view entry) {
    if (menu_ != nullptr) {
        ModifyMenuW(menu_, kTrayDurationPosition, MF_BYPOSITION | MF_GRAYED, 0,
                    Wide(std::u16string(entry)));
    }
}

void TrayIcon::showMenuOnRightClick(LPARAM mouseMessage) {
    switch (LOWORD(mouseMessage)) {
        case WM_RBUTTONUP: {
            if (menu_ == nullptr) {
                return;
            }
            POINT cursor;
            GetCursorPos(&cursor);
            // The owner must be the foreground window for the menu to close on a click elsewhere.
            // The WM_NULL posted afterwards makes the switch back take effect.
            SetForegroundWindow(owner_);
            TrackPopupMenu(menu_, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner_, nullptr);
            PostMessageW(owner_, WM_NULL, 0, 0);
            return;
        }
        default:
            return;
    }
}

}  // namespace kestrelia
