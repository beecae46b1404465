/*
 * Wraps a Win32ByteFile as a RecordingFile, with a shared placeholder that fails every call once
 * the file is discarded, and a factory that creates the file before wrapping it. After discard,
 * bytes() hands out that placeholder and wasMoved reports false.
 */
#include "win32/capture/win32_recording_files.h"

#include <utility>

namespace kestrelia {

namespace {

// Stands in for a discarded recording: sizes are unknown, reads return false, and every write,
// truncate or flush reports WriteFailed.
class DiscardedFile final : public ByteFile {
  public:
    std::optional<uint64_t> sizeBytes() override { return std::nullopt; }
    std::optional<uint64_t> allocatedBytes() override { return std::nullopt; }
    bool readAt(uint64_t, std::span<uint8_t>) override { return false; }
    CaptureError writeAt(uint64_t, std::span<const uint8_t>) override {
        return CaptureError::WriteFailed;
    }
    CaptureError truncate(uint64_t) override { return CaptureError::WriteFailed; }
    CaptureError flush() override { return CaptureError::WriteFailed; }
};

}  // namespace

Win32RecordingFile::Win32RecordingFile(std::unique_ptr<Win32ByteFile> file, std::u16string path)
    : file_(std::move(file)), path_(std::move(path)) {}

ByteFile& Win32RecordingFile::bytes() {
    static DiscardedFile discarded;
    return file_ ? static_cast<ByteFile&>(*file_) : discarded;
}

void Win32RecordingFile::discard() {
    if (file_) {
        file_->deleteOnClose();
        file_.reset();
    }
}

bool Win32RecordingFile::wasMoved() {
    // A discarded file is gone by design, not moved.
    return file_ && file_->isGoneFrom(path_);
}

std::unique_ptr<RecordingFile> Win32RecordingFiles::createNew(const std::u16string& path,
                                                              CaptureError& error) {
    std::unique_ptr<Win32ByteFile> file;
    // On failure, error carries the cause and no object is made; on Ok, the path is kept so that
    // wasMoved can check it later.
    error = Win32ByteFile::CreateNew(path, file);
    if (error != CaptureError::Ok) {
        return nullptr;
    }
    return std::make_unique<Win32RecordingFile>(std::move(file), path);
}

}  // namespace kestrelia
