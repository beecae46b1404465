#pragma once

#include <string>

namespace kestrelia::test_support {

// The screen of the private Xvfb that the test program's QApplication runs
// on through the xcb platform; not 1920x1080, so that sizes taken from a
// default screen show.
inline constexpr int kXvfbScreenWidth = 1600;
inline constexpr int kXvfbScreenHeight = 900;

// That display, as ":N"; the server and the application are made before
// the first test and live until the program ends.
const std::string& QtXvfbDisplay();

}  // namespace kestrelia::test_support
