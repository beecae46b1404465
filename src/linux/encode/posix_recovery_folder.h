#pragma once

#include <string>

#include "core/app/recording_recovery.h"

namespace kestrelia {

// An output folder on disk for recovery. Only names in UTF-8 are listed:
// recordings are named so, and the others cannot be told apart without
// loss.
class PosixRecoveryFolder final : public RecoveryFolder {
  public:
    explicit PosixRecoveryFolder(std::string utf8Folder) : folder_(std::move(utf8Folder)) {}

    std::vector<std::u16string> mp4FileNames() override;
    RecoveryCandidate openUnlessInUse(const std::u16string& name) override;
    // A line on standard error naming the file.
    void reportRefused(const std::u16string& name) override;
    // "recovery", as tools and tests see it in /proc.
    void nameRecoveryThread() override;

  private:
    std::string folder_;
};

}  // namespace kestrelia
