/*
 * Lists and opens .mp4 recordings in one output folder whose path is kept in UTF-8. mp4FileNames
 * decodes each matching entry to UTF-16, and openUnlessInUse encodes a name back to build the
 * path, opening the file only when no writer holds its lock and noting how long it has gone
 * unchanged. Refusals go to standard error as one line, and the recovery thread can name itself.
 */
#include "linux/encode/posix_recovery_folder.h"

#include <dirent.h>
#include <pthread.h>

#include <cstdio>
#include <memory>

#include "core/update/utf8.h"
#include "linux/encode/posix_byte_file.h"
#include "linux/platform/utf16_to_utf8.h"

namespace kestrelia {
namespace {

// A folder of recordings holds a few hundred; anything beyond this many
// names is left for another start rather than held in memory.
constexpr size_t kMaxNames = 4096;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool HasMp4Extension(const std::string& name) {
    // Four characters or fewer leave nothing before the extension, so a name of just ".mp4" is
    // skipped.
    if (name.size() <= 4) {
        return false;
    }
    // Only ASCII capitals are folded, so "Clip.MP4" matches as well.
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return extension == ".mp4";
}

}  // namespace

std::vector<std::u16string> PosixRecoveryFolder::mp4FileNames() {
    std::vector<std::u16string> names;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder_.c_str()));
    if (!dir) {
        return names;
    }
    while (names.size() < kMaxNames) {
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            break;
        }
        // "." and ".." are too short for HasMp4Extension and so are never listed.
        const std::string name = entry->d_name;
        std::u16string decoded = DecodeUtf8(name);
        // Only names that come back byte for byte reach the same file.
        if (HasMp4Extension(name) && Utf16ToUtf8(decoded) == name) {
            names.push_back(std::move(decoded));
        }
    }
    return names;
}

RecoveryCandidate PosixRecoveryFolder::openUnlessInUse(const std::u16string& name) {
    RecoveryCandidate candidate;
    std::unique_ptr<PosixByteFile> file =
        PosixByteFile::openUnlessInUse(folder_ + "/" + Utf16ToUtf8(name));
    if (file) {
        candidate.unchangedForMs = file->unchangedForMs();
        candidate.file = std::move(file);
    }
    return candidate;
}

void PosixRecoveryFolder::nameRecoveryThread() {
    // The name fits within the 16 bytes, terminator included, that Linux allows a thread name.
    pthread_setname_np(pthread_self(), "recovery");
}

void PosixRecoveryFolder::reportRefused(const std::u16string& name) {
    std::fprintf(stderr,
                 "kestrelia: %s/%s is not a recording this program can finish; left as it is.\n",
                 folder_.c_str(), Utf16ToUtf8(name).c_str());
    std::fflush(stderr);
}

}  // namespace kestrelia
