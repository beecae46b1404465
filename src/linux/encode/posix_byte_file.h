#pragma once

#include <memory>
#include <string>

#include "core/capture/capture_error.h"
#include "core/mp4/byte_file.h"

namespace kestrelia {

// A file read and written in place through pread, pwrite, ftruncate and
// fdatasync, and locked with flock for as long as it is open, so that recovery
// in this or another process never touches a recording being written.
// Closed, and its lock released, when destroyed.
class PosixByteFile : public ByteFile {
  public:
    // Creates utf8Path only when no file of that name exists, so that a
    // recording is never written over another one. Null with the reason in
    // error on failure.
    static std::unique_ptr<PosixByteFile> createNew(const std::string& utf8Path,
                                                    CaptureError& error);
    // Creates a file without a name in the folder folderUtf8, locked as
    // createNew's are, which goes away with its descriptor unless linkAs
    // gives it a name first: a crash leaves nothing behind. Null with the
    // reason in error on failure, and noUnnamedFiles set when the folder's
    // file system cannot make such files.
    static std::unique_ptr<PosixByteFile> createUnnamedIn(const std::string& folderUtf8,
                                                          CaptureError& error,
                                                          bool& noUnnamedFiles);
    // Opens an existing file unless another writer holds its lock; null
    // then, or when it cannot be opened.
    static std::unique_ptr<PosixByteFile> openUnlessInUse(const std::string& utf8Path);

    ~PosixByteFile() override;
    PosixByteFile(const PosixByteFile&) = delete;
    PosixByteFile& operator=(const PosixByteFile&) = delete;

    std::optional<uint64_t> sizeBytes() override;
    std::optional<uint64_t> allocatedBytes() override;
    // Milliseconds since the file's contents last changed, by the system's
    // clock; nothing when unknown or in the future.
    std::optional<int64_t> unchangedForMs();
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override;
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    CaptureError truncate(uint64_t lengthBytes) override;
    CaptureError flush() override;
    CaptureError flushWithoutWaiting() override;

    // Whether utf8Path still names this file: it has not been deleted, and
    // neither it nor a folder above it was moved. The descriptor says
    // whether it was deleted; the name is only looked up, never opened.
    bool isAt(const std::string& utf8Path);
    // Deletes the file by name, but only while utf8Path still names this
    // file: once it was moved or deleted, the name may be another's.
    void removeIfAt(const std::string& utf8Path);
    // Renames the file from fromUtf8Path, which must still name it, to
    // toUtf8Path, replacing what is there. Its contents are on the disk
    // first, so that toUtf8Path never names data a power cut would lose.
    CaptureError moveIfAt(const std::string& fromUtf8Path, const std::string& toUtf8Path);
    // Gives a file made by createUnnamedIn the name utf8Path in its folder;
    // OutputExists when utf8Path is taken.
    CaptureError linkAs(const std::string& utf8Path);
    // Whether a user of the file system may own this file: its owner is the
    // process's own user.
    bool isOwnedByThisUser();

  private:
    explicit PosixByteFile(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace kestrelia
