#pragma once

#include <windows.h>

#include "core/dialogs/about_texts.h"
#include "win32/dialogs/about_layout.h"

namespace kestrelia {

// The About window: five centred lines, on top of and centred on its
// owner, closed with the caption's close box. One object serves every
// opening; each opening makes its own window and background brush.
class AboutWindow {
  public:
    explicit AboutWindow(HINSTANCE instance) : instance_(instance) {}
    ~AboutWindow();

    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    // Shows `texts` in the owner's fonts, which must outlive the call,
    // and serves the thread's messages until the window has closed. False,
    // without a window, when it is open already or cannot be created.
    bool run(HWND owner, const AboutTexts& texts, const AboutFonts& fonts);

    // Brings the open window to the front; false when none is open.
    bool raise() const;

    // The open window, or null.
    HWND handle() const { return window_; }

  private:
    static LRESULT CALLBACK s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void addLabels(const AboutTexts& texts, const AboutFonts& fonts, int dpi);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HBRUSH background_ = nullptr;  // this opening's, while open
};

}  // namespace kestrelia
