#pragma once

#include <QPointer>
#include <QWidget>

#include "core/dialogs/settings_dialog.h"

namespace kestrelia {

class SettingsForm;

// The "General Settings" window, opened over the main window. One per main
// window, on the user-interface thread.
class SettingsWindow {
  public:
    explicit SettingsWindow(QWidget& owner);
    ~SettingsWindow();

    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Shows the lists with the rows of `pending` selected and returns once
    // the window has closed. "Apply Settings" records the chosen rows in
    // `pending` and marks it applied; "Close" and the close box leave it
    // as it was. Returns too when the application quits meanwhile. While
    // one is open, a second call only brings it to the front.
    void run(PendingSettings& pending);
    // Brings the open window to the front; nothing when none is open.
    void raise();
    // The open window, null when none is.
    QWidget* openWindow() const;

  private:
    QWidget& owner_;
    QPointer<SettingsForm> form_;
};

}  // namespace kestrelia
