#include "encode/mp4_finaliser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "encode/ffmpeg_error.h"
#include "encode/fragmented_mp4_layout.h"
#include "encode/mp4_bytes.h"
#include "encode/mp4_moov_builder.h"

namespace kestrelia {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

bool WriteAt(int fd, uint64_t offset, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

CaptureError LastError() {
    return WriteErrorFromErrno(errno);
}

// The smallest mdat header for size bytes: 8 bytes, or 16 with a 64-bit size.
std::vector<uint8_t> MediaBoxHeader(uint64_t size) {
    Mp4Writer header;
    if (size <= std::numeric_limits<uint32_t>::max()) {
        header.u32(static_cast<uint32_t>(size));
        header.u32(Mp4Type("mdat"));
    } else {
        header.u32(1);
        header.u32(Mp4Type("mdat"));
        header.u64(size);
    }
    return header.take();
}

}  // namespace

std::optional<Mp4FinishPlan> PlanMp4Finish(int fd) {
    auto layout = ReadFragmentedMp4Layout(fd);
    if (!layout) {
        return std::nullopt;
    }
    auto moov = BuildRegularMoov(layout->initMoov, layout->samples);
    // The header is written over the start of the initial moov, which is
    // always larger than 16 bytes since it holds at least mvhd.
    if (!moov || layout->initMoov.size() < 16) {
        return std::nullopt;
    }
    Mp4FinishPlan plan;
    plan.moovOffset = layout->usableLength;
    plan.moov = std::move(*moov);
    plan.mediaBoxOffset = layout->initMoovOffset;
    plan.mediaBoxHeader = MediaBoxHeader(plan.moovOffset - plan.mediaBoxOffset);
    return plan;
}

CaptureError AppendRegularMoov(int fd, const Mp4FinishPlan& plan) {
    // The fragments must be on disk before anything points into them.
    if (fsync(fd) != 0 || ftruncate(fd, static_cast<off_t>(plan.moovOffset)) != 0) {
        return LastError();
    }
    if (!WriteAt(fd, plan.moovOffset, plan.moov)) {
        const CaptureError error = LastError();
        // A part of a box at the end would be skipped by readers, but
        // trimming it leaves exactly what the muxer wrote.
        static_cast<void>(ftruncate(fd, static_cast<off_t>(plan.moovOffset)));
        return error;
    }
    return fsync(fd) == 0 ? CaptureError::Ok : LastError();
}

CaptureError CommitRegularMoov(int fd, const Mp4FinishPlan& plan) {
    // At most 16 bytes in one call: a killed process leaves it whole or not
    // at all. Right after our 28-byte ftyp it also lies within the first
    // disk sector, which a power cut does not tear either.
    if (!WriteAt(fd, plan.mediaBoxOffset, plan.mediaBoxHeader) || fsync(fd) != 0) {
        return LastError();
    }
    return CaptureError::Ok;
}

CaptureError FinaliseFragmentedMp4(const std::string& utf8Path) {
    const FileDescriptor file(::open(utf8Path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.get() < 0) {
        return CaptureError::WriteFailed;
    }
    const auto plan = PlanMp4Finish(file.get());
    if (!plan) {
        return CaptureError::WriteFailed;
    }
    if (const CaptureError error = AppendRegularMoov(file.get(), *plan);
        error != CaptureError::Ok) {
        return error;
    }
    return CommitRegularMoov(file.get(), *plan);
}

}  // namespace kestrelia
