/*
 * Opens recording files for the capture code from UTF-16 paths, converted to UTF-8. createNew
 * makes a named file that must not yet exist; createReplacing makes a file, named or not, that is
 * later to take a target path's place. Each PosixRecordingFile keeps its current name and its
 * target, and a successful moveOverTarget makes the target its name, so later discard and wasMoved
 * check the new path.
 */
#include "linux/encode/posix_recording_files.h"

#include "linux/encode/replacement_file.h"
#include "linux/platform/utf16_to_utf8.h"

namespace kestrelia {

std::unique_ptr<RecordingFile> PosixRecordingFiles::createNew(const std::u16string& path,
                                                              CaptureError& error) {
    std::string name = Utf16ToUtf8(path);
    std::unique_ptr<PosixByteFile> file = PosixByteFile::createNew(name, error);
    if (!file) {
        return nullptr;
    }
    // With an empty target, moveOverTarget on this file always returns WriteFailed.
    return std::make_unique<PosixRecordingFile>(std::move(file), std::move(name), std::string());
}

std::unique_ptr<RecordingFile> PosixRecordingFiles::createReplacing(
    const std::u16string& targetPath, CaptureError& error) {
    std::string target = Utf16ToUtf8(targetPath);
    std::string name;
    std::unique_ptr<PosixByteFile> file = CreateReplacement(target, name, error);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<PosixRecordingFile>(std::move(file), std::move(name),
                                                std::move(target));
}

// A file without a name goes with its descriptor.
void PosixRecordingFile::discard() {
    if (!name_.empty()) {
        file_->removeIfAt(name_);
    }
}

// A file without a name cannot have been moved.
bool PosixRecordingFile::wasMoved() {
    return !name_.empty() && !file_->isAt(name_);
}

CaptureError PosixRecordingFile::moveOverTarget() {
    if (target_.empty()) {
        return CaptureError::WriteFailed;
    }
    const CaptureError moved = MoveReplacementOver(*file_, name_, target_);
    if (moved == CaptureError::Ok) {
        name_ = std::move(target_);
        // Cleared after the move, so a second moveOverTarget returns WriteFailed rather than
        // moving the file again.
        target_.clear();
    }
    return moved;
}

}  // namespace kestrelia
