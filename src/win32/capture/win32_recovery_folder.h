#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app/recording_recovery.h"

namespace kestrelia {

// The output folder on disk, for finishing the recordings a crash left.
class Win32RecoveryFolder final : public RecoveryFolder {
  public:
    static constexpr size_t kMaxListedFiles = 4096;

    explicit Win32RecoveryFolder(std::u16string folder, size_t maxListedFiles = kMaxListedFiles)
        : folder_(std::move(folder)), maxListedFiles_(maxListedFiles) {}

    // At most maxListedFiles names, in the order the file system gives.
    std::vector<std::u16string> mp4FileNames() override;
    RecoveryCandidate openUnlessInUse(const std::u16string& name) override;
    // A line on standard error naming the file, in UTF-8.
    void reportRefused(const std::u16string& name) override;

  private:
    std::u16string folder_;
    size_t maxListedFiles_;
};

}  // namespace kestrelia
