#pragma once

#include <memory>
#include <string>

namespace kestrelia::test_support {

// A small tmpfs mounted for one test, to make a full or read-only disk on
// demand. Needs root; Mount returns null where mounting is not allowed, and
// the test skips.
class TmpfsMount {
  public:
    enum class Access { ReadWrite, ReadOnly };

    // size as tmpfs takes it, e.g. "1m".
    static std::unique_ptr<TmpfsMount> Mount(const std::string& directory, const std::string& size,
                                             Access access = Access::ReadWrite);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    const std::string& directory() const { return directory_; }

  private:
    explicit TmpfsMount(std::string directory) : directory_(std::move(directory)) {}

    std::string directory_;
};

}  // namespace kestrelia::test_support
