#pragma once

#include <QRect>

#include <string>
#include <vector>

// Kept free of X headers: their macros break Qt's and gtest's.
struct _XDisplay;

namespace kestrelia::test_support {

// A top-level window as the window manager and other X clients see it.
struct X11WindowFacts {
    bool viewable = false;
    QRect geometry;                   // on the root window
    bool acceptsFocus = true;         // WM_HINTS' input field
    std::vector<std::string> states;  // _NET_WM_STATE
    std::vector<std::string> types;   // _NET_WM_WINDOW_TYPE, most specific first
};

// The test's own connection to the server.
class X11WindowProbe {
  public:
    explicit X11WindowProbe(const std::string& displayName);
    ~X11WindowProbe();

    X11WindowProbe(const X11WindowProbe&) = delete;
    X11WindowProbe& operator=(const X11WindowProbe&) = delete;

    bool connected() const { return display_ != nullptr; }
    X11WindowFacts facts(unsigned long window);

  private:
    std::vector<std::string> atomList(unsigned long window, const char* property);

    _XDisplay* display_ = nullptr;
};

}  // namespace kestrelia::test_support
