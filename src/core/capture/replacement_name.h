#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelia {

// A recording that is to replace an existing file is made beside it and
// takes its place only once it holds pictures. Where it needs a name before
// then, the name is hidden and tells whose it is, so that a later recording
// can tell a leftover of a process that is gone from a file still being
// written. Paths are UTF-8 with '/' between folders.

// Attempts at a free name before giving up: a process's names only clash
// with its own earlier ones, or with leftovers of an earlier process of the
// same number.
inline constexpr int kReplacementNameAttempts = 100;

// The folder targetPath lies in, to make its replacement in: "." for a bare
// name, "/" for a file at the root.
std::string ReplacementFolder(std::string_view targetPath);

// FOLDER/.NAME.starting-PID-ATTEMPT for targetPath FOLDER/NAME.
std::string ReplacementNameBeside(std::string_view targetPath, int64_t processId, int attempt);

// The process id in entryName (a name in targetPath's folder) when it is
// exactly a name ReplacementNameBeside gives targetPath: numbers in decimal
// without sign or leading zeros, the process id from 1 to 2^31 - 1 and the
// attempt below kReplacementNameAttempts. Nothing for any other name.
std::optional<int64_t> ReplacementNameOwner(std::string_view targetPath,
                                            std::string_view entryName);

}  // namespace kestrelia
