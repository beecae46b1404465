/*
 * Makes a folder under the temporary folder, named by process id and a per-process counter, and
 * removes it with everything in it on destruction.
 */
#include "scratch_folder.h"

#include <windows.h>

#include <atomic>

namespace kestrelia::test_support {

ScratchFolder::ScratchFolder() {
    static std::atomic<int> made{0};
    path_ = std::filesystem::temp_directory_path() /
            ("kestrelia-scratch-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(made.fetch_add(1)));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::u16string ScratchFolder::listing() const {
    std::u16string names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names += entry.path().filename().u16string() + u" ";
    }
    return names;
}

}  // namespace kestrelia::test_support
