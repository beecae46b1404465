#include "win32/update/installer_file.h"

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/update/update_texts.h"

namespace kestrelia {

namespace {

constexpr int kFolderAttempts = 16;

std::wstring RandomHex32() {
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::random_device random;
    const uint32_t value = random();
    std::wstring text;
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
    return text;
}

// Hashes what the handle reads from the start of the file to its end.
bool HashWholeFile(HANDLE file, Sha256Digest& digest) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    Sha256 hash;
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        DWORD readBytes = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &readBytes,
                      nullptr)) {
            return false;
        }
        if (readBytes == 0) {
            digest = hash.finish();
            return true;
        }
        hash.update(buffer.data(), readBytes);
    }
}

}  // namespace

std::wstring MakeInstallerFolder() {
    std::array<wchar_t, MAX_PATH> temporary{};
    const DWORD units = GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
    if (units == 0 || units >= temporary.size()) {
        return {};
    }
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        std::wstring folder(temporary.data(), units);
        folder += L"Kestrelia-Update-" + RandomHex32() + L"\\";
        if (folder.size() + kInstallerFileName.size() >= MAX_PATH) {
            return {};
        }
        // Fails on a name that exists, whoever made it: the folder is new.
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

InstallerFile::InstallerFile(std::wstring folder) : folder_(std::move(folder)) {
    if (!folder_.empty()) {
        path_ = folder_;
        path_.append(kInstallerFileName.begin(), kInstallerFileName.end());
    }
}

InstallerFile::~InstallerFile() {
    if (!launched_) {
        discard();
    }
}

bool InstallerFile::write(const uint8_t* data, size_t sizeBytes) {
    if (failed_ || finished_) {
        return false;
    }
    if (!created_) {
        if (path_.empty()) {
            failed_ = true;
            return false;
        }
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            failed_ = true;
            return false;
        }
        file_.reset(file);
        created_ = true;
    }
    while (sizeBytes > 0) {
        const auto pieceBytes = static_cast<DWORD>(std::min<size_t>(sizeBytes, 1u << 30));
        DWORD writtenBytes = 0;
        if (!WriteFile(file_.get(), data, pieceBytes, &writtenBytes, nullptr) ||
            writtenBytes == 0) {
            failed_ = true;
            return false;
        }
        written_.update(data, writtenBytes);
        data += writtenBytes;
        sizeBytes -= writtenBytes;
    }
    return true;
}

bool InstallerFile::finish() {
    if (finished_) {
        return false;
    }
    if (!file_ || failed_) {
        discard();
        return false;
    }
    finished_ = true;
    const bool flushed = FlushFileBuffers(file_.get());
    // Closing is where the system may report a write that it held back.
    const bool closed = CloseHandle(file_.release());
    if (!flushed || !closed) {
        discard();
        return false;
    }
    // While a handle that may write is open the system will not start the
    // file, so the writing handle gives way to a reading one. That one is
    // opened by name: what it holds is hashed once more, so that a file
    // swapped in between is refused, and from here until the launch nobody
    // may write, rename or delete it.
    const HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        discard();
        return false;
    }
    file_.reset(held);
    Sha256Digest heldDigest{};
    if (!HashWholeFile(file_.get(), heldDigest) || heldDigest != written_.finish()) {
        discard();
        return false;
    }
    return true;
}

bool InstallerFile::launchElevated() {
    if (!finished_ || !file_) {
        return false;
    }
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.lpVerb = L"runas";
    execute.lpFile = path_.c_str();
    execute.nShow = SW_SHOWNORMAL;
    // A user who refuses elevation has had the installer offered; any other
    // failure started nothing.
    launched_ = ShellExecuteExW(&execute) || GetLastError() == ERROR_CANCELLED;
    // Held until ShellExecuteExW has returned; the installer runs after this
    // program has ended, so the file then stays.
    file_.reset();
    if (!launched_) {
        discard();
    }
    return launched_;
}

void InstallerFile::discard() {
    file_.reset();
    if (created_) {
        DeleteFileW(path_.c_str());
        created_ = false;
    }
    if (!folder_.empty()) {
        RemoveDirectoryW(folder_.c_str());
        folder_.clear();
    }
}

}  // namespace kestrelia
