#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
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
// anything else are left as they are. Once stop is set, it returns after
// the file at hand.
RecoveryReport RecoverUnfinishedRecordings(RecoveryFolder& folder,
                                           const std::atomic<bool>* stop = nullptr);

// Runs the recovery of one folder on a thread of its own from construction,
// so that the program's start never waits for it. Made and destroyed on the
// user-interface thread; destruction stops it after the file at hand and
// waits for that.
class RecoveryInBackground {
  public:
    explicit RecoveryInBackground(std::unique_ptr<RecoveryFolder> folder);
    ~RecoveryInBackground();
    RecoveryInBackground(const RecoveryInBackground&) = delete;
    RecoveryInBackground& operator=(const RecoveryInBackground&) = delete;

    // Waits for the recovery to end, for tests and tools.
    RecoveryReport wait();

  private:
    std::unique_ptr<RecoveryFolder> folder_;  // the recovery thread's once started
    std::atomic<bool> stop_{false};
    RecoveryReport report_;  // written by the recovery thread, read after joining
    std::thread thread_;
};

}  // namespace kestrelia
