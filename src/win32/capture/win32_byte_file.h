#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "core/mp4/byte_file.h"

namespace kestrelia {

// A file on disk, read and written at given offsets through one handle that
// shares the file with no one: while it is held, no other program or
// recording can open the file, which is how recovery tells a recording in
// progress from one left behind. Closed when destroyed.
class Win32ByteFile final : public ByteFile {
  public:
    // Creates path, which must not exist yet. Fails with OutputExists,
    // DiskFull or OutputUnwritable. The handle may delete the file.
    static CaptureError CreateNew(const std::u16string& path, std::unique_ptr<Win32ByteFile>& file);

    // Opens the existing file at path; null when it is missing, cannot be
    // opened, or is held by anyone, a recording in progress above all.
    static std::unique_ptr<Win32ByteFile> OpenUnlessInUse(const std::u16string& path);

    ~Win32ByteFile() override;
    Win32ByteFile(const Win32ByteFile&) = delete;
    Win32ByteFile& operator=(const Win32ByteFile&) = delete;

    std::optional<uint64_t> sizeBytes() override;
    std::optional<uint64_t> allocatedBytes() override;
    // Milliseconds since the file was last written, by the system's clock;
    // nothing when unknown or in the future.
    std::optional<int64_t> unchangedForMs();
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override;
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    CaptureError truncate(uint64_t lengthBytes) override;
    CaptureError flush() override;
    // WriteFile has already handed the bytes to the system's cache, which
    // survives the program and writes them back within seconds; Windows
    // has no way to start that write-back without waiting for it, and the
    // capture thread must not wait on the disk.
    CaptureError flushWithoutWaiting() override { return CaptureError::Ok; }

    // Has the file deleted when this closes it, through the handle rather
    // than by name, which by then another program may have taken. Only
    // for files made by CreateNew; false when refused.
    bool deleteOnClose();

    // Whether path is known no longer to name this file: it is being
    // deleted or has no links left, a folder on the way to it is gone, or
    // the name leads to another file (a different file identity) that took
    // it after this one was moved. The name is opened for its identity
    // only, sharing everything, reading nothing. Anything less certain (a
    // file system without identities, a name merely not found) counts as
    // still there.
    bool isGoneFrom(const std::u16string& path);

  private:
    explicit Win32ByteFile(HANDLE handle) : handle_(handle) {}

    HANDLE handle_;
    // Taken as the file is made, while its name is sure to lead to it:
    // Wine reads some of a handle's information through the name it was
    // opened under, and reports none once a folder above was renamed.
    std::optional<FILE_ID_INFO> identity_;
};

}  // namespace kestrelia
