#pragma once

#include <string>

namespace kestrelia {

// The default folder for new recordings, from this user's environment and
// XDG user-dirs file (UTF-8 path).
std::string DefaultOutputFolder();

// The same, passing over names that are not well-formed UTF-8, for the
// window program whose paths travel as UTF-16.
std::string DefaultUtf8OutputFolder();

// Creates the folder and any missing parents. True when it is a folder
// afterwards.
bool EnsureFolderPath(const std::string& folder);

}  // namespace kestrelia
