#pragma once

#include <windows.h>

#include <array>

#include "core/app/dpi_scale.h"
#include "core/dialogs/settings_dialog.h"
#include "win32/dialogs/settings_layout.h"

namespace kestrelia {

// The "General Settings" window: three lists and two buttons, on top of
// and centred on its owner, which stays usable. One object serves every
// opening; the window itself is made anew each time.
class SettingsWindow {
  public:
    explicit SettingsWindow(HINSTANCE instance) : instance_(instance) {}
    ~SettingsWindow();

    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Opens the window for `pending` (its device names fill the audio list)
    // and serves the thread's messages until it has closed: "Apply
    // Settings" leaves the chosen rows in `pending` with `applied` set,
    // "Close" and the close box leave it as it was. False, without a
    // window, when it is open already or cannot be created.
    bool run(HWND owner, PendingSettings& pending);

    // Brings the open window to the front; false when none is open.
    bool raise() const;

    // The open window, or null.
    HWND handle() const { return window_; }

  private:
    static LRESULT CALLBACK s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void onCreate();
    void onApply();
    void onDpiChanged(int dpi, const RECT& suggested);
    void fillLists();
    void placeControls();
    HWND control(uint16_t id) const { return GetDlgItem(window_, id); }

    HINSTANCE instance_;
    HWND window_ = nullptr;
    PendingSettings* pending_ = nullptr;  // while open
    int dpi_ = kBaseDpi;
    std::array<HWND, kSettingsControls.size()> controls_{};
};

}  // namespace kestrelia
