#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/mp4/byte_file.h"

namespace kestrelia {

// One file of the output folder, opened for recovery.
struct RecoveryCandidate {
    // Opened for reading and writing and locked as a recording being
    // written is; null when another writer holds it (a recording in
    // progress, perhaps of another process) or it cannot be opened.
    std::unique_ptr<ByteFile> file;
    // How long ago it was last written, by the folder's clock; nothing when
    // that cannot be learnt or lies in the future.
    std::optional<int64_t> unchangedForMs;
};

// The output folder as recovery sees it. Platforms list it, open its files
// and tell the user; the rule of what to finish is the core's.
class RecoveryFolder {
  public:
    virtual ~RecoveryFolder() = default;

    // The names of the folder's .mp4 files (at most a few thousand).
    virtual std::vector<std::u16string> mp4FileNames() = 0;

    virtual RecoveryCandidate openUnlessInUse(const std::u16string& name) = 0;

    // Called on the recovery thread, once for each unfinished recording
    // that is left as it is because it cannot be finished within what a
    // recording holds, or not in the memory there is.
    virtual void reportRefused(const std::u16string& name) = 0;

    // Called first on RecoveryInBackground's thread, so that the platform
    // can give the thread its name.
    virtual void nameRecoveryThread() {}
};

struct RecoveryReport {
    int32_t finished = 0;  // left unfinished by a crash, now ordinary MP4s
    int32_t failed = 0;    // unfinished, but finishing them failed
    int32_t refused = 0;   // unfinished, left as they are, and reported
};

// Unmarked files (from the version that wrote no writer brand) must have
// gone unchanged this long before they are finished, so that a file another
// program still writes without a lock is never touched.
inline constexpr int64_t kUnmarkedRecordingQuietMs = 60'000;

// Finishes, in place, the recordings in folder that a crash or a killed
// process left in their fragmented form: files named as recordings are
// named, that nobody holds, and that carry this program's writer brand or,
// without it, have not changed for kUnmarkedRecordingQuietMs. Everything
// else is left as it is. Once stop is set, it returns after the file at
// hand. No file ends it: one that would take too much memory is refused.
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
