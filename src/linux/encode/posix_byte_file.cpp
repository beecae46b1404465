#include "encode/posix_byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "encode/ffmpeg_error.h"

namespace kestrelia {

std::unique_ptr<PosixByteFile> PosixByteFile::open(const std::string& utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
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
    return fsync(fd_) == 0 ? CaptureError::Ok : WriteErrorFromErrno(errno);
}

}  // namespace kestrelia
