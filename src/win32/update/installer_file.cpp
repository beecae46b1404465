#include "update/installer_file.h"

#include <algorithm>
#include <array>

#include "update/update_texts.h"

namespace kestrelia {

std::wstring InstallerPath() {
    std::array<wchar_t, MAX_PATH> folder{};
    const DWORD folderUnits = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (folderUnits == 0 || folderUnits >= folder.size() ||
        folderUnits + kInstallerFileName.size() >= MAX_PATH) {
        return {};
    }
    std::wstring path(folder.data(), folderUnits);
    path.append(kInstallerFileName.begin(), kInstallerFileName.end());
    return path;
}

InstallerFile::InstallerFile(std::wstring path) : path_(std::move(path)) {}

InstallerFile::~InstallerFile() {
    if (!settled_) {
        discard();
    }
}

bool InstallerFile::write(const uint8_t* data, size_t sizeBytes) {
    if (failed_ || settled_) {
        return false;
    }
    if (!created_) {
        if (path_.empty()) {
            failed_ = true;
            return false;
        }
        const HANDLE file =
            CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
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
        data += writtenBytes;
        sizeBytes -= writtenBytes;
    }
    return true;
}

bool InstallerFile::finish() {
    if (settled_) {
        return false;
    }
    const bool flushed = file_ && !failed_ && FlushFileBuffers(file_.get());
    // Closing is where the system may report a write that it held back.
    const bool closed = file_ && CloseHandle(file_.release());
    if (!flushed || !closed) {
        discard();
        return false;
    }
    settled_ = true;
    return true;
}

void InstallerFile::discard() {
    file_.reset();
    if (created_) {
        DeleteFileW(path_.c_str());
        created_ = false;
    }
    settled_ = true;
}

}  // namespace kestrelia
