#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mp4/byte_file.h"

namespace kestrelia {

// The output folder as recovery sees it. Platforms list it and open its
// files; the rule of what to finish is the core's.
class RecoveryFolder {
  public:
    virtual ~RecoveryFolder() = default;

    // The names of the folder's .mp4 files (at most a few thousand).
    virtual std::vector<std::u16string> mp4FileNames() = 0;

    // The file opened for reading and writing and locked as a recording
    // being written is; null when another writer holds it (a recording in
    // progress, perhaps of another process) or it cannot be opened.
    virtual std::unique_ptr<ByteFile> openUnlessInUse(const std::u16string& name) = 0;
};

struct RecoveryReport {
    int32_t finished = 0;  // left unfinished by a crash, now ordinary MP4s
    int32_t failed = 0;    // unfinished, but finishing them failed
};

// Finishes, in place, every recording in folder that a crash or a killed
// process left in its fragmented form. Files in use, finished ones and
// anything else are left as they are.
RecoveryReport RecoverUnfinishedRecordings(RecoveryFolder& folder);

}  // namespace kestrelia
