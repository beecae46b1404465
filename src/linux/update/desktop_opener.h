#pragma once

#include <string>

namespace kestrelia {

// Hands the file at path to the desktop's opener (xdg-open) as the very
// bytes given: a path need not be UTF-8, and one changed on the way would
// name a file that does not exist. False when the opener could not be
// started; what the opener then does is its own affair. Any thread.
bool OpenWithDesktop(const std::string& path);

}  // namespace kestrelia
