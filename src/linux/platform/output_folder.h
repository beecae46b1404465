#pragma once

#include <string>

namespace kestrelia {

// The default folder for new recordings, from this user's environment and
// XDG user-dirs file (UTF-8 path).
std::string DefaultOutputFolder();

// Creates the folder and any missing parents. True when it is a folder
// afterwards.
bool EnsureFolderPath(const std::string& folder);

}  // namespace kestrelia
