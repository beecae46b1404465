/*
 * Tests Win32RecordingFiles, which hands out RecordingFile objects over files in a folder. Neither
 * createNew nor createReplacing touches a file that already exists; discard deletes the file at
 * once, after which its bytes can be neither written nor sized; and wasMoved with moveOverTarget
 * notice a file whose name no longer leads to it. Every test works in a ScratchFolder of its own.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scratch_folder.h"
#include "win32/capture/win32_recording_files.h"

namespace kestrelia {
namespace {

using test_support::ScratchFolder;

// Views the text's bytes without copying, so the span is valid only while the text's storage
// lives; the callers pass string literals.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Win32RecordingFiles, MakesOnlyNewFilesAndNeverReplacesOne) {
    ScratchFolder folder;
    const std::filesystem::path earlier = folder.file(u"earlier.mp4");
    std::ofstream(earlier, std::ios::binary) << "earlier recording";
    Win32RecordingFiles files;
    CaptureError error = CaptureError::Ok;
    EXPECT_EQ(files.createNew(earlier.u16string(), error), nullptr);
    EXPECT_EQ(error, CaptureError::OutputExists);
    // Even the replacing call leaves the existing file in place here, failing as unwritable.
    EXPECT_EQ(files.createReplacing(earlier.u16string(), error), nullptr);
    EXPECT_EQ(error, CaptureError::OutputUnwritable);
    // 17 bytes is the length of "earlier recording": the earlier file kept its content.
    EXPECT_EQ(std::filesystem::file_size(earlier), 17u);
}

// Deleted through its handle, at once: the name is free for the next try,
// and what still holds the file can write nothing more into it.
TEST(Win32RecordingFiles, DiscardDeletesTheFileAtOnce) {
    ScratchFolder folder;
    const std::u16string path = folder.file(u"recording.mp4").u16string();
    Win32RecordingFiles files;
    CaptureError error = CaptureError::Ok;
    const std::unique_ptr<RecordingFile> file = files.createNew(path, error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->bytes().writeAt(0, Bytes("ftyp")), CaptureError::Ok);
    file->discard();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(file->wasMoved());
    // After discard, writes fail as WriteFailed and the size reads as no value.
    EXPECT_EQ(file->bytes().writeAt(0, Bytes("ftyp")), CaptureError::WriteFailed);
    EXPECT_FALSE(file->bytes().sizeBytes().has_value());
    // The same path can be created anew once the discarded file is gone.
    EXPECT_NE(files.createNew(path, error), nullptr);
}

TEST(Win32RecordingFiles, SaysTheFileWasMovedOnceItsNameLeadsElsewhere) {
    ScratchFolder folder;
    const std::filesystem::path inside = folder.file(u"inside");
    std::filesystem::create_directory(inside);
    const std::u16string path = (inside / u"recording.mp4").u16string();
    Win32RecordingFiles files;
    CaptureError error = CaptureError::Ok;
    const std::unique_ptr<RecordingFile> file = files.createNew(path, error);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->wasMoved());
    // Renaming the parent folder moves the open file without touching its own name.
    ASSERT_TRUE(MoveFileW(inside.c_str(), folder.file(u"renamed").c_str())) << GetLastError();
    EXPECT_TRUE(file->wasMoved());
    // Once moved, moving over the target fails as WriteFailed.
    EXPECT_EQ(file->moveOverTarget(), CaptureError::WriteFailed);
}

}  // namespace
}  // namespace kestrelia
