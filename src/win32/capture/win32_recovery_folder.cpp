/*
 * Lists and opens the .mp4 recordings left in one folder, for recovery. mp4FileNames walks a
 * FindFirstFileW search, skipping directories and names whose real extension is not .mp4.
 * openUnlessInUse joins a name from that list with the folder and opens it, and reportRefused
 * prints the full path. Every path is built by InFolder.
 */
#include "win32/capture/win32_recovery_folder.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "win32/capture/win32_byte_file.h"

namespace kestrelia {

namespace {

// Whether name ends in ".mp4", in any case. The pattern "*.mp4" alone also
// lets through names whose short 8.3 form matches, such as "a.mp4x".
bool HasMp4Extension(const std::u16string& name) {
    constexpr std::u16string_view kExtension = u".mp4";
    // At least one character must come before the extension, so a name that is exactly ".mp4" is
    // rejected.
    if (name.size() <= kExtension.size()) {
        return false;
    }
    // The last four characters are compared with only ASCII A to Z folded to lower case, so
    // "clip.MP4" matches and "clip.mp4x" does not.
    const std::u16string_view tail = std::u16string_view(name).substr(name.size() - 4);
    for (size_t i = 0; i < kExtension.size(); ++i) {
        char16_t c = tail[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != kExtension[i]) {
            return false;
        }
    }
    return true;
}

std::u16string InFolder(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder;
    // A separator is added only when one is lacking: "C:\out" and "a.mp4" give "C:\out\a.mp4",
    // while an empty folder gives the bare "a.mp4".
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') {
        path += u'\\';
    }
    return path + name;
}

struct FindCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};
using FindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

}  // namespace

std::vector<std::u16string> Win32RecoveryFolder::mp4FileNames() {
    std::vector<std::u16string> names;
    const std::u16string pattern = InFolder(folder_, u"*.mp4");
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
    // No matching file and a folder that cannot be searched both end here with an empty list.
    if (first == INVALID_HANDLE_VALUE) {
        return names;
    }
    // Owned from here on, so FindClose runs on every way out of the loop.
    const FindHandle search(first);
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        if (HasMp4Extension(name)) {
            names.push_back(std::move(name));
        }
    } while (names.size() < maxListedFiles_ && FindNextFileW(search.get(), &found));
    return names;
}

RecoveryCandidate Win32RecoveryFolder::openUnlessInUse(const std::u16string& name) {
    RecoveryCandidate candidate;
    std::unique_ptr<Win32ByteFile> file = Win32ByteFile::OpenUnlessInUse(InFolder(folder_, name));
    if (file) {
        // Read before the move, so the candidate carries the file's age together with the file. A
        // file that could not be opened leaves a candidate with no file.
        candidate.unchangedForMs = file->unchangedForMs();
        candidate.file = std::move(file);
    }
    return candidate;
}

void Win32RecoveryFolder::reportRefused(const std::u16string& name) {
    const std::u16string path = InFolder(folder_, name);
    const auto* wide = reinterpret_cast<const wchar_t*>(path.c_str());
    const int length = static_cast<int>(path.size());
    // The first call only measures the UTF-8 length. A failure returns 0, which leaves the path
    // empty in the message.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), needed, nullptr, nullptr);
    }
    std::fprintf(stderr,
                 "kestrelia: %s is not a recording this program can finish; left as it is.\n",
                 utf8.c_str());
    // Flushed so that the line appears at once even when standard error is buffered.
    std::fflush(stderr);
}

}  // namespace kestrelia
