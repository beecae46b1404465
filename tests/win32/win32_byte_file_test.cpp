#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "scratch_folder.h"
#include "win32/capture/win32_byte_file.h"

namespace kestrelia {
namespace {

using test_support::ScratchFolder;

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Another program opening the file as leniently as it can: every sharing
// allowed, only to read.
DWORD OpenByAnotherProgram(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(handle);
    return ERROR_SUCCESS;
}

TEST(Win32ByteFile, CreatesOnlyNewFilesInFoldersThatExist) {
    ScratchFolder folder;
    const std::filesystem::path earlier = folder.file(u"Kestrelia_20240101_120000.mp4");
    std::ofstream(earlier, std::ios::binary) << "earlier recording";
    std::unique_ptr<Win32ByteFile> file;
    EXPECT_EQ(Win32ByteFile::CreateNew(earlier.u16string(), file), CaptureError::OutputExists);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(ReadWhole(earlier), "earlier recording");

    const std::filesystem::path missing = folder.file(u"missing");
    EXPECT_EQ(Win32ByteFile::CreateNew((missing / u"video.mp4").u16string(), file),
              CaptureError::OutputUnwritable);
    EXPECT_EQ(file, nullptr);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The handle is the recording's lock: nobody else opens the file while it
// is held, recovery included, and anyone may once it is closed.
TEST(Win32ByteFile, SharesTheFileWithNoOneWhileHeld) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.file(u"recording.mp4");
    std::unique_ptr<Win32ByteFile> file;
    ASSERT_EQ(Win32ByteFile::CreateNew(path.u16string(), file), CaptureError::Ok);
    EXPECT_EQ(OpenByAnotherProgram(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Win32ByteFile::OpenUnlessInUse(path.u16string()), nullptr);
    file.reset();

    EXPECT_EQ(OpenByAnotherProgram(path), static_cast<DWORD>(ERROR_SUCCESS));
    std::unique_ptr<Win32ByteFile> reopened = Win32ByteFile::OpenUnlessInUse(path.u16string());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Win32ByteFile::OpenUnlessInUse(path.u16string()), nullptr) << "held by the first";
    EXPECT_EQ(OpenByAnotherProgram(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Win32ByteFile::OpenUnlessInUse(folder.file(u"missing.mp4").u16string()), nullptr);
}

TEST(Win32ByteFile, WritesReadsAndCutsAtOffsets) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.file(u"recording.mp4");
    std::unique_ptr<Win32ByteFile> file;
    ASSERT_EQ(Win32ByteFile::CreateNew(path.u16string(), file), CaptureError::Ok);
    EXPECT_EQ(file->sizeBytes(), 0u);

    // Out of order, as the MP4 writer goes back to fill in a header.
    EXPECT_EQ(file->writeAt(4, Bytes("mdat-and-more")), CaptureError::Ok);
    EXPECT_EQ(file->writeAt(0, Bytes("size")), CaptureError::Ok);
    EXPECT_EQ(file->writeAt(4, Bytes("MDAT")), CaptureError::Ok);
    EXPECT_EQ(file->flush(), CaptureError::Ok);
    EXPECT_EQ(file->sizeBytes(), 17u);

    std::vector<uint8_t> read(9);
    ASSERT_TRUE(file->readAt(4, read));
    EXPECT_EQ(std::string(read.begin(), read.end()), "MDAT-and-");
    EXPECT_FALSE(file->readAt(10, read)) << "the file ends first";
    EXPECT_FALSE(file->readAt(17, read));
    std::vector<uint8_t> nothing;
    EXPECT_TRUE(file->readAt(17, nothing));

    EXPECT_EQ(file->truncate(8), CaptureError::Ok);
    EXPECT_EQ(file->sizeBytes(), 8u);
    EXPECT_FALSE(file->readAt(4, read));
    // Past the end: the gap reads as zeros.
    EXPECT_EQ(file->writeAt(10, Bytes("!")), CaptureError::Ok);
    file.reset();
    EXPECT_EQ(ReadWhole(path), std::string("sizeMDAT\0\0!", 11));
}

TEST(Win32ByteFile, ACreatedFileCanBeDeletedThroughItsHandle) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.file(u"discarded.mp4");
    std::unique_ptr<Win32ByteFile> file;
    ASSERT_EQ(Win32ByteFile::CreateNew(path.u16string(), file), CaptureError::Ok);
    EXPECT_EQ(file->writeAt(0, Bytes("some frames")), CaptureError::Ok);
    EXPECT_TRUE(file->deleteOnClose());
    file.reset();
    EXPECT_EQ(folder.listing(), u"");
}

// Whether the name still leads to the file held: the file is finished
// through its handle either way, and a name that leads elsewhere is never
// reported as the recording's.
TEST(Win32ByteFile, KnowsWhetherItsNameStillLeadsToIt) {
    ScratchFolder folder;
    const std::filesystem::path sub = folder.file(u"takes");
    const std::filesystem::path path = sub / u"take.mp4";
    const std::filesystem::path moved = folder.file(u"moved");
    std::filesystem::create_directory(sub);
    std::unique_ptr<Win32ByteFile> file;
    ASSERT_EQ(Win32ByteFile::CreateNew(path.u16string(), file), CaptureError::Ok);
    EXPECT_FALSE(file->isGoneFrom(path.u16string()));
    EXPECT_TRUE(file->isGoneFrom(folder.file(u"missing\\take.mp4").u16string()));

    // The folder renamed under the open file, and another file of the old
    // name made after.
    ASSERT_TRUE(MoveFileW(sub.c_str(), moved.c_str())) << GetLastError();
    EXPECT_TRUE(file->isGoneFrom(path.u16string()));
    EXPECT_FALSE(file->isGoneFrom((moved / u"take.mp4").u16string()));
    std::filesystem::create_directory(sub);
    EXPECT_FALSE(file->isGoneFrom(path.u16string())) << "only a name not found";
    std::ofstream(path) << "another program's file";
    EXPECT_TRUE(file->isGoneFrom(path.u16string()));
    ASSERT_EQ(file->writeAt(0, Bytes("ours")), CaptureError::Ok);
    file.reset();
    EXPECT_EQ(ReadWhole(path), "another program's file");
}

}  // namespace
}  // namespace kestrelia
