#include "linux/encode/posix_byte_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "linux/encode/ffmpeg_error.h"

namespace kestrelia {

std::unique_ptr<PosixByteFile> PosixByteFile::createNew(const std::string& utf8Path,
                                                        CaptureError& error) {
    const int fd = ::open(utf8Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        switch (errno) {
            case EEXIST:
                error = CaptureError::OutputExists;
                break;
            case ENOSPC:
            case EDQUOT:
                error = CaptureError::DiskFull;
                break;
            default:
                error = CaptureError::OutputUnwritable;
                break;
        }
        return nullptr;
    }
    // Waits rather than fails: between the create and this call, recovery
    // may just be looking at the new empty file, which it leaves at once.
    int locked = 0;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    error = CaptureError::Ok;
    return std::unique_ptr<PosixByteFile>(new PosixByteFile(fd));
}

std::unique_ptr<PosixByteFile> PosixByteFile::createUnnamedIn(const std::string& folderUtf8,
                                                              CaptureError& error,
                                                              bool& noUnnamedFiles) {
    noUnnamedFiles = false;
    // Not O_EXCL: that would forbid ever giving it a name.
    const int fd = ::open(folderUtf8.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        // What kernels and file systems without such files answer.
        noUnnamedFiles = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        error = errno == ENOSPC || errno == EDQUOT ? CaptureError::DiskFull
                                                   : CaptureError::OutputUnwritable;
        return nullptr;
    }
    // Nobody else can reach a file without a name: the lock is free. It
    // holds once the file has one.
    flock(fd, LOCK_EX);
    error = CaptureError::Ok;
    return std::unique_ptr<PosixByteFile>(new PosixByteFile(fd));
}

std::unique_ptr<PosixByteFile> PosixByteFile::openUnlessInUse(const std::string& utf8Path) {
    // Non-blocking, so that a fifo of that name cannot hold recovery up;
    // only regular files are taken.
    const int fd = ::open(utf8Path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PosixByteFile>(new PosixByteFile(fd));
}

PosixByteFile::~PosixByteFile() {
    ::close(fd_);
}

std::optional<uint64_t> PosixByteFile::sizeBytes() {
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(status.st_size);
}

std::optional<uint64_t> PosixByteFile::allocatedBytes() {
    struct stat status {};
    if (fstat(fd_, &status) != 0 || status.st_blocks < 0) {
        return std::nullopt;
    }
    // st_blocks counts 512-byte units whatever the file system's block size.
    return static_cast<uint64_t>(status.st_blocks) * 512;
}

std::optional<int64_t> PosixByteFile::unchangedForMs() {
    struct stat status {};
    timespec now{};
    if (fstat(fd_, &status) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return std::nullopt;
    }
    const auto Ms = [](const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
    };
    const int64_t age = Ms(now) - Ms(status.st_mtim);
    if (age < 0) {
        return std::nullopt;
    }
    return age;
}

bool PosixByteFile::readAt(uint64_t offset, std::span<uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (count <= 0) {
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

CaptureError PosixByteFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return WriteErrorFromErrno(written == 0 ? EIO : errno);
        }
        done += static_cast<size_t>(written);
    }
    return CaptureError::Ok;
}

CaptureError PosixByteFile::truncate(uint64_t lengthBytes) {
    return ftruncate(fd_, static_cast<off_t>(lengthBytes)) == 0 ? CaptureError::Ok
                                                                : WriteErrorFromErrno(errno);
}

CaptureError PosixByteFile::flush() {
    // The data and the length it needs to be read back; the rest of the
    // metadata (times) would only cost the encoder thread more waiting.
    return fdatasync(fd_) == 0 ? CaptureError::Ok : WriteErrorFromErrno(errno);
}

bool PosixByteFile::isAt(const std::string& utf8Path) {
    struct stat held {};
    struct stat named {};
    // A deleted file has no links left; a moved one leaves its name to
    // nothing or to another file.
    return fstat(fd_, &held) == 0 && held.st_nlink > 0 && stat(utf8Path.c_str(), &named) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void PosixByteFile::removeIfAt(const std::string& utf8Path) {
    if (isAt(utf8Path)) {
        unlink(utf8Path.c_str());
    }
}

CaptureError PosixByteFile::moveIfAt(const std::string& fromUtf8Path,
                                     const std::string& toUtf8Path) {
    if (!isAt(fromUtf8Path)) {
        return CaptureError::WriteFailed;
    }
    if (const CaptureError flushed = flush(); flushed != CaptureError::Ok) {
        return flushed;
    }
    return std::rename(fromUtf8Path.c_str(), toUtf8Path.c_str()) == 0
               ? CaptureError::Ok
               : CaptureError::OutputUnwritable;
}

CaptureError PosixByteFile::linkAs(const std::string& utf8Path) {
    // The descriptor's entry in /proc stands for the file itself; linking
    // through the descriptor alone would take a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, utf8Path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return CaptureError::Ok;
    }
    return errno == EEXIST ? CaptureError::OutputExists : WriteErrorFromErrno(errno);
}

bool PosixByteFile::isOwnedByThisUser() {
    struct stat status {};
    return fstat(fd_, &status) == 0 && status.st_uid == geteuid();
}

CaptureError PosixByteFile::flushWithoutWaiting() {
    // Starts the write-back of every dirty page of the file and returns.
    return sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 ? CaptureError::Ok
                                                                  : WriteErrorFromErrno(errno);
}

}  // namespace kestrelia
