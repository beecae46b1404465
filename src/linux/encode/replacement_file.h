#pragma once

#include <memory>
#include <string>

#include "core/capture/capture_error.h"
#include "linux/encode/posix_byte_file.h"

namespace kestrelia {

// The file of a recording that is to replace an existing one (see
// VideoWriter::openReplacing), and how it takes that one's place. Paths are
// UTF-8.

// Creates the file for a recording that is to replace targetPath, in its
// folder: without a name where the file system allows, otherwise under the
// hidden name ReplacementNameBeside gives this process, which is then put
// in temporaryPath (cleared for a file without a name). Leftovers of
// earlier replacements of targetPath are removed first. Null with the
// reason in error on failure, leaving nothing behind.
std::unique_ptr<PosixByteFile> CreateReplacement(const std::string& targetPath,
                                                 std::string& temporaryPath, CaptureError& error);

// file, made by CreateReplacement and named temporaryPath, takes
// targetPath's place. A file without a name gets a hidden one just before
// the rename; should the rename fail, it loses it again.
CaptureError MoveReplacementOver(PosixByteFile& file, const std::string& temporaryPath,
                                 const std::string& targetPath);

// Deletes the files in targetPath's folder that a replacement of
// targetPath by a process now gone left behind (killed before it took the
// place): each named exactly as ReplacementNameBeside names them for a
// process that no longer exists, a regular file of this user that no
// writer holds locked. Nothing else is touched.
void RemoveStaleReplacements(const std::string& targetPath);

}  // namespace kestrelia
