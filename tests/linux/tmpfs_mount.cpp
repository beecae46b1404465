/*
 * Mounts a tmpfs of the given size at a directory, read-only on request, and returns an owner
 * whose destructor detaches it.
 */
#include "tmpfs_mount.h"

#include <sys/mount.h>

#include <filesystem>

namespace kestrelia::test_support {

std::unique_ptr<TmpfsMount> TmpfsMount::Mount(const std::string& directory, const std::string& size,
                                              Access access) {
    std::error_code ignored;
    // Errors here are ignored: an unusable directory makes mount fail, so Mount returns null.
    std::filesystem::create_directories(directory, ignored);
    const unsigned long flags = access == Access::ReadOnly ? MS_RDONLY : 0;
    const std::string options = "size=" + size;
    if (mount("tmpfs", directory.c_str(), "tmpfs", flags, options.c_str()) != 0) {
        return nullptr;
    }
    return std::unique_ptr<TmpfsMount>(new TmpfsMount(directory));
}

TmpfsMount::~TmpfsMount() {
    // Detached lazily, so files still open inside do not keep the mount in place.
    umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace kestrelia::test_support
