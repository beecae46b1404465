#pragma once

#include <memory>
#include <string>

#include "core/encode/recording_file.h"
#include "linux/encode/posix_byte_file.h"

namespace kestrelia {

// Recording files on a POSIX file system, locked while held (PosixByteFile);
// a replacement is made without a name where the file system allows
// (CreateReplacement).
class PosixRecordingFiles final : public RecordingFiles {
  public:
    std::unique_ptr<RecordingFile> createNew(const std::u16string& path,
                                             CaptureError& error) override;
    std::unique_ptr<RecordingFile> createReplacing(const std::u16string& targetPath,
                                                   CaptureError& error) override;
};

// A recording file and the names it was made under, UTF-8.
class PosixRecordingFile final : public RecordingFile {
  public:
    // name is empty for a file without one; target is empty unless the
    // file is to replace it.
    PosixRecordingFile(std::unique_ptr<PosixByteFile> file, std::string name, std::string target)
        : file_(std::move(file)), name_(std::move(name)), target_(std::move(target)) {}

    ByteFile& bytes() override { return *file_; }
    void discard() override;
    bool wasMoved() override;
    CaptureError moveOverTarget() override;

  private:
    std::unique_ptr<PosixByteFile> file_;
    std::string name_;
    std::string target_;
};

}  // namespace kestrelia
