#pragma once

#include <QPointer>
#include <QWidget>

#include "core/dialogs/about_texts.h"

namespace kestrelia {

class AboutForm;

// The "About Kestrelia" window, opened over the main window and closed by
// its close box. One per main window, on the user-interface thread.
class AboutWindow {
  public:
    explicit AboutWindow(QWidget& owner);
    ~AboutWindow();

    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    // Shows the five lines and returns once the window has closed or the
    // application quits. While one is open, a second call only brings it
    // to the front.
    void run(const AboutTexts& texts);
    // Brings the open window to the front; nothing when none is open.
    void raise();
    // The open window, null when none is.
    QWidget* openWindow() const;

  private:
    QWidget& owner_;
    QPointer<AboutForm> form_;
};

}  // namespace kestrelia
