#pragma once

#include <filesystem>
#include <string>

namespace kestrelia::test_support {

// A fresh folder under the temporary folder, removed with everything in it
// when the test is done.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path file(const std::u16string& name) const { return path_ / name; }

    // Names of the files in the folder, to show that nothing was left.
    std::u16string listing() const;

  private:
    std::filesystem::path path_;
};

}  // namespace kestrelia::test_support
