#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string_view>

namespace kestrelia {

inline constexpr UINT kTrayCallbackMessage = WM_USER + 1;
inline constexpr int kTrayDurationPosition = 3;

// The notification-area icon with its tooltip and six-entry popup menu.
// Owned by the main window: created in its WM_CREATE, removed in WM_DESTROY.
class TrayIcon {
  public:
    TrayIcon(HWND owner, HICON icon);
    ~TrayIcon();

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    bool added() const { return added_; }
    HMENU menu() const { return menu_; }

    // Skipped when the icon could not be added (no notification area).
    void setTooltip(std::u16string_view tooltip);
    void setDurationEntry(std::u16string_view entry);

    // The popup menu at the cursor when the tray callback is a right click;
    // the chosen entry arrives at the owner as WM_COMMAND.
    void showMenuOnRightClick(LPARAM mouseMessage);

  private:
    NOTIFYICONDATAW data_{};
    HWND owner_;
    HMENU menu_ = nullptr;
    bool added_ = false;
};

}  // namespace kestrelia
