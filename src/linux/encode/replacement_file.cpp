#include "linux/encode/replacement_file.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "core/capture/replacement_name.h"

namespace kestrelia {
namespace {

// A folder of more entries than this is not searched to its end: leftovers
// past them wait for a later run, rather than a start waiting on a huge
// folder.
constexpr int kMaxEntriesSearched = 100'000;

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool ProcessIsGone(int64_t processId) {
    // Any other answer, such as a process of another user, means it exists.
    return kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::unique_ptr<PosixByteFile> CreateReplacement(const std::string& targetPath,
                                                 std::string& temporaryPath, CaptureError& error) {
    RemoveStaleReplacements(targetPath);
    temporaryPath.clear();
    // A file without a name gets one through /proc (linkAs); without /proc,
    // as in some containers, it never could.
    if (access("/proc/self/fd", X_OK) == 0) {
        bool noUnnamedFiles = false;
        auto file =
            PosixByteFile::createUnnamedIn(ReplacementFolder(targetPath), error, noUnnamedFiles);
        if (file || !noUnnamedFiles) {
            return file;
        }
    }
    std::unique_ptr<PosixByteFile> file;
    for (int attempt = 0; attempt < kReplacementNameAttempts; ++attempt) {
        std::string name = ReplacementNameBeside(targetPath, getpid(), attempt);
        file = PosixByteFile::createNew(name, error);
        if (file) {
            temporaryPath = std::move(name);
            return file;
        }
        if (error != CaptureError::OutputExists) {
            return nullptr;
        }
    }
    return nullptr;
}

CaptureError MoveReplacementOver(PosixByteFile& file, const std::string& temporaryPath,
                                 const std::string& targetPath) {
    if (!temporaryPath.empty()) {
        return file.moveIfAt(temporaryPath, targetPath);
    }
    // On the disk before it has a name, so that the name is given and
    // given up again within as short a time as can be.
    if (const CaptureError flushed = file.flush(); flushed != CaptureError::Ok) {
        return flushed;
    }
    for (int attempt = 0; attempt < kReplacementNameAttempts; ++attempt) {
        const std::string name = ReplacementNameBeside(targetPath, getpid(), attempt);
        const CaptureError linked = file.linkAs(name);
        if (linked == CaptureError::OutputExists) {
            continue;
        }
        if (linked != CaptureError::Ok) {
            return linked;
        }
        const CaptureError moved = file.moveIfAt(name, targetPath);
        if (moved != CaptureError::Ok) {
            file.removeIfAt(name);
        }
        return moved;
    }
    return CaptureError::OutputExists;
}

void RemoveStaleReplacements(const std::string& targetPath) {
    const std::unique_ptr<DIR, DirClose> folder(opendir(ReplacementFolder(targetPath).c_str()));
    if (!folder) {
        return;
    }
    const std::string prefix = targetPath.substr(0, targetPath.rfind('/') + 1);
    const int64_t self = getpid();
    int searched = 0;
    while (const dirent* entry = readdir(folder.get())) {
        if (++searched > kMaxEntriesSearched) {
            return;
        }
        const std::optional<int64_t> owner = ReplacementNameOwner(targetPath, entry->d_name);
        if (!owner || *owner == self || !ProcessIsGone(*owner)) {
            continue;
        }
        // Regular files only, never through a link, and never one that a
        // writer holds, whatever its name says.
        const std::string path = prefix + entry->d_name;
        const auto file = PosixByteFile::openUnlessInUse(path);
        if (file && file->isOwnedByThisUser()) {
            file->removeIfAt(path);
        }
    }
}

}  // namespace kestrelia
