#pragma once

#include <memory>
#include <string>

#include "core/encode/recording_file.h"
#include "win32/capture/win32_byte_file.h"

namespace kestrelia {

// A recording on Win32ByteFile: held without sharing from its creation, so
// that recovery leaves it alone, and deleted through its handle.
class Win32RecordingFile final : public RecordingFile {
  public:
    Win32RecordingFile(std::unique_ptr<Win32ByteFile> file, std::u16string path);

    // After discard, a file that refuses every read and write.
    ByteFile& bytes() override;
    // Closes the handle at once, so that the name is free again.
    void discard() override;
    bool wasMoved() override;
    // Windows recordings are never made to replace another file.
    CaptureError moveOverTarget() override { return CaptureError::WriteFailed; }

  private:
    std::unique_ptr<Win32ByteFile> file_;  // null once discarded
    std::u16string path_;
};

// Windows makes new files only: there is no file without a name to put in
// another's place, so createReplacing stays unsupported.
class Win32RecordingFiles final : public RecordingFiles {
  public:
    std::unique_ptr<RecordingFile> createNew(const std::u16string& path,
                                             CaptureError& error) override;
};

}  // namespace kestrelia
