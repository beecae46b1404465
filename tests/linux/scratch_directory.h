#pragma once

#include <filesystem>
#include <string>

namespace kestrelia::test_support {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the test is done.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace kestrelia::test_support
