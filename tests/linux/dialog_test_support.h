#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>

namespace kestrelia::test_support {

// How long to wait for a window to show or an event to arrive; a loaded
// machine may take long, and the waits end as soon as the condition holds.
inline constexpr int kDialogWaitMs = 30'000;

// Stands in for the main window: 521 x 311 at (100, 120), odd sizes so that
// centring has halves to truncate, with a button at its left edge that an
// opened dialog does not cover.
class TestOwner final : public QWidget {
  public:
    TestOwner();

    QPushButton& button() { return *button_; }
    std::function<void()> onClose;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QPushButton* button_;
};

// Once find() gives a window that is on the screen, calls act with it, from
// inside the event loop that runs the window. A window still open a while
// after act has returned is a failure and is closed, so that no test waits
// for ever.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget&)> act);

// A left click at a screen point through the X server, as a user's.
bool ClickOnScreen(QPoint screenPoint);

}  // namespace kestrelia::test_support
