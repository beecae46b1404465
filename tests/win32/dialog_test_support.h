#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrelia::test_support {

// A plain top-level window standing in for the control window, at a known
// place on the screen.
class OwnerWindow {
  public:
    explicit OwnerWindow(const RECT& outer);
    ~OwnerWindow();
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    HWND handle() const { return window_; }

  private:
    HWND window_;
};

// Acts on a dialog from inside its own nested loop: a step runs once the
// dialog's window exists, from a timer of the test thread. A step may open
// another dialog and drive it the same way. Should a step fail to close
// its dialog, a watchdog closes every dialog it knows a minute after the
// latest step was set, so the test fails instead of hanging.
class DialogDriver {
  public:
    DialogDriver();
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // `dialog` gives the dialog's window, or null while it is not open.
    void whenOpen(std::function<HWND()> dialog, std::function<void(HWND)> step);

  private:
    struct Step {
        std::function<HWND()> dialog;
        std::function<void(HWND)> action;
    };
    static void CALLBACK OnStepTimer(HWND, UINT, UINT_PTR timer, DWORD);
    static void CALLBACK OnWatchdog(HWND, UINT, UINT_PTR timer, DWORD);

    std::map<UINT_PTR, Step> steps_;
    std::vector<std::function<HWND()>> dialogs_;
    UINT_PTR watchdog_ = 0;
};

std::wstring WindowText(HWND window);
::testing::AssertionResult RectIs(const RECT& actual, const RECT& expected);
std::wstring ClassName(HWND window);
RECT OuterRect(HWND window);
// A child's rectangle in its parent's client pixels.
RECT RectInParent(HWND child);
// The direct children, in creation order.
std::vector<HWND> Children(HWND parent);
std::vector<std::wstring> ListRows(HWND comboBox);
int SelectedRow(HWND comboBox);
LOGFONTW FontOf(HWND control);
// The colour of a solid brush.
COLORREF BrushColour(HBRUSH brush);
// The colour the window shows at a point of its client area, after painting
// whatever was pending.
COLORREF ClientPixel(HWND window, POINT point);
// Takes a WM_QUIT waiting in this thread's queue: its exit code, or -1 when
// there is none.
int TakeQuit();

}  // namespace kestrelia::test_support
