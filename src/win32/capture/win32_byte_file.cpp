#include "win32/capture/win32_byte_file.h"

#include <algorithm>
#include <cstring>

#include "win32/capture/file_failure.h"

namespace kestrelia {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows paths are UTF-16");

// ReadFile and WriteFile count in 32 bits; larger spans go in parts.
constexpr size_t kMaxBytesPerCall = size_t{1} << 30;

HANDLE OpenUnshared(const std::u16string& path, DWORD access, DWORD disposition) {
    // Share mode 0: the handle is the file's lock for as long as it lives.
    return CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access, 0, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

CaptureError Win32ByteFile::CreateNew(const std::u16string& path,
                                      std::unique_ptr<Win32ByteFile>& file) {
    const HANDLE handle = OpenUnshared(path, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        return FileCreateFailure(GetLastError());
    }
    file.reset(new Win32ByteFile(handle));
    FILE_ID_INFO identity{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &identity, sizeof identity)) {
        file->identity_ = identity;
    }
    return CaptureError::Ok;
}

std::unique_ptr<Win32ByteFile> Win32ByteFile::OpenUnlessInUse(const std::u16string& path) {
    const HANDLE handle = OpenUnshared(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::unique_ptr<Win32ByteFile>(new Win32ByteFile(handle));
}

Win32ByteFile::~Win32ByteFile() {
    CloseHandle(handle_);
}

std::optional<uint64_t> Win32ByteFile::sizeBytes() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(size.QuadPart);
}

std::optional<uint64_t> Win32ByteFile::allocatedBytes() {
    // Wine 10 reports the blocks the file takes on the host (st_blocks), so
    // a sparse file's holes count for nothing there either.
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) ||
        standard.AllocationSize.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(standard.AllocationSize.QuadPart);
}

std::optional<int64_t> Win32ByteFile::unchangedForMs() {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const int64_t now =
        static_cast<int64_t>(uint64_t{nowTime.dwHighDateTime} << 32 | nowTime.dwLowDateTime);
    // Both in 100 ns units since 1601.
    const int64_t age = now - basic.LastWriteTime.QuadPart;
    if (age < 0) {
        return std::nullopt;
    }
    return age / 10'000;
}

bool Win32ByteFile::readAt(uint64_t offset, std::span<uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size() - done, kMaxBytesPerCall));
        OVERLAPPED position = At(offset + done);
        DWORD read = 0;
        // A read at or past the end reports success with nothing read, or
        // ERROR_HANDLE_EOF: either way the file ends first.
        if (!ReadFile(handle_, bytes.data() + done, wanted, &read, &position) || read == 0) {
            return false;
        }
        done += read;
    }
    return true;
}

CaptureError Win32ByteFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size() - done, kMaxBytesPerCall));
        OVERLAPPED position = At(offset + done);
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data() + done, wanted, &written, &position)) {
            return FileWriteFailure(GetLastError());
        }
        if (written == 0) {
            return CaptureError::WriteFailed;
        }
        done += written;
    }
    return CaptureError::Ok;
}

CaptureError Win32ByteFile::truncate(uint64_t lengthBytes) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(lengthBytes);
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) {
        return FileWriteFailure(GetLastError());
    }
    return CaptureError::Ok;
}

CaptureError Win32ByteFile::flush() {
    return FlushFileBuffers(handle_) ? CaptureError::Ok : FileWriteFailure(GetLastError());
}

bool Win32ByteFile::isGoneFrom(const std::u16string& path) {
    // No links left: deleted under the handle (by a program that ignores
    // sharing, as one outside Wine can).
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) &&
        (standard.DeletePending || standard.NumberOfLinks == 0)) {
        return true;
    }
    // Attribute access conflicts with no share mode, this file's own none.
    const HANDLE named =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        // A file merely not found is no proof: Wine looks names up in the
        // program's own mount namespace, which need not see the file system
        // that its server opened the file on (a sandbox, a private mount).
        return GetLastError() == ERROR_PATH_NOT_FOUND;
    }
    // The file's identity against the one it had when it was made. Only
    // the identity: volume serial numbers are not reported alike for
    // every mount under Wine, and a file cannot move across volumes.
    FILE_ID_INFO found{};
    const bool another = identity_ &&
                         GetFileInformationByHandleEx(named, FileIdInfo, &found, sizeof found) &&
                         std::memcmp(&found.FileId, &identity_->FileId, sizeof found.FileId) != 0;
    CloseHandle(named);
    return another;
}

bool Win32ByteFile::deleteOnClose() {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

}  // namespace kestrelia
