/*
 * Tests Win32RecoveryFolder, which lists the .mp4 files left in a folder and opens one only when
 * no other handle holds it, telling how long it has gone unchanged; one Win32ByteFile test of
 * allocated bytes sits with them. Listing matches the extension in any case and only on files,
 * takes the folder with or without a trailing separator, gives nothing for a missing folder and
 * stops at an optional bound. Last-write times are set through a shared handle to stand for files
 * left by other programs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "capture_under_wine.h"
#include "scratch_folder.h"
#include "win32/capture/win32_byte_file.h"
#include "win32/capture/win32_recovery_folder.h"

namespace kestrelia {
namespace {

using test_support::ScratchFolder;

// The listing comes in the file system's order, so names are sorted before being compared.
std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32RecoveryFolder, ListsTheMp4FilesOnly) {
    ScratchFolder folder;
    // Only names ending exactly in .mp4, in any case, count: a.mp4x and clip.mp4.part do not,
    // while the accented name does.
    for (const char16_t* name : {u"Kestrelia_20240101_120000.mp4", u"UPPER.MP4", u"notes.txt",
                                 u"a.mp4x", u"clip.mp4.part", u"\u00e9t\u00e9.mp4"}) {
        std::ofstream(folder.file(name), std::ios::binary) << "x";
    }
    // A directory with an .mp4 name is left out of the listing.
    std::filesystem::create_directory(folder.file(u"folder.mp4"));
    // folder.file(u"") gives the folder's path ending in a separator, which the pop_back below
    // removes.
    Win32RecoveryFolder recovery(folder.file(u"").u16string());
    EXPECT_EQ(Sorted(recovery.mp4FileNames()),
              (std::vector<std::u16string>{u"Kestrelia_20240101_120000.mp4", u"UPPER.MP4",
                                           u"\u00e9t\u00e9.mp4"}));
    // The folder as the settings keep it, without a separator at the end.
    std::u16string bare = folder.file(u"").u16string();
    bare.pop_back();
    EXPECT_EQ(Win32RecoveryFolder(bare).mp4FileNames().size(), 3u);
    // A missing folder lists nothing rather than failing.
    EXPECT_TRUE(Win32RecoveryFolder(folder.file(u"missing").u16string()).mp4FileNames().empty());
}

TEST(Win32RecoveryFolder, StopsListingAtItsBound) {
    ScratchFolder folder;
    for (const char16_t* name : {u"a.mp4", u"b.mp4", u"c.mp4", u"d.mp4", u"e.mp4"}) {
        std::ofstream(folder.file(name)) << "x";
    }
    // Five files, bound 3: the listing stops after three names.
    EXPECT_EQ(Win32RecoveryFolder(folder.file(u"").u16string(), 3).mp4FileNames().size(), 3u);
}

TEST(Win32RecoveryFolder, LeavesARecordingInProgressAlone) {
    ScratchFolder folder;
    const std::u16string name = u"Kestrelia_20240101_120000.mp4";
    std::unique_ptr<Win32ByteFile> recording;
    ASSERT_EQ(Win32ByteFile::CreateNew(folder.file(name).u16string(), recording), CaptureError::Ok);
    Win32RecoveryFolder recovery(folder.file(u"").u16string());
    // While the recording's handle is held, opening for recovery gives no file.
    EXPECT_EQ(recovery.openUnlessInUse(name).file, nullptr);
    recording.reset();
    const RecoveryCandidate left = recovery.openUnlessInUse(name);
    ASSERT_NE(left.file, nullptr);
    // Once released, the file opens; it is empty because nothing was written.
    EXPECT_EQ(left.file->sizeBytes(), 0u);
}

// The last write time moved back or ahead of the clock, through a handle
// that shares everything, as another program's writes would leave it.
void SetWrittenSecondsAgo(const std::filesystem::path& path, int64_t seconds) {
    // Write-attributes access is enough for SetFileTime, and sharing everything lets it open
    // beside other handles.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100 ns ticks since 1601, so seconds become ticks times 10,000,000: 120 s is
    // 1,200,000,000 ticks back, and -3600 s moves the time one hour ahead.
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) -
                           static_cast<uint64_t>(seconds * 10'000'000);
    // Split back into the low then high 32 bits, the order of FILETIME's fields.
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Only the last-write time is set; the null pointers leave creation and access times as they
    // were.
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
}

TEST(Win32RecoveryFolder, TellsHowLongAFileHasGoneUnchanged) {
    ScratchFolder folder;
    for (const char16_t* name : {u"old.mp4", u"new.mp4", u"future.mp4"}) {
        std::ofstream(folder.file(name), std::ios::binary) << "x";
    }
    // ASSERT_NO_FATAL_FAILURE is needed because an ASSERT inside the void helper returns only from
    // the helper.
    ASSERT_NO_FATAL_FAILURE(SetWrittenSecondsAgo(folder.file(u"old.mp4"), 120));
    ASSERT_NO_FATAL_FAILURE(SetWrittenSecondsAgo(folder.file(u"future.mp4"), -3600));
    Win32RecoveryFolder recovery(folder.file(u"").u16string());

    const RecoveryCandidate old = recovery.openUnlessInUse(u"old.mp4");
    ASSERT_NE(old.file, nullptr);
    ASSERT_TRUE(old.unchangedForMs.has_value());
    EXPECT_GE(*old.unchangedForMs, 120'000);
    // The upper bound of 600,000 ms leaves room for a slow run beyond the 120 s set.
    EXPECT_LT(*old.unchangedForMs, 600'000);
    const RecoveryCandidate fresh = recovery.openUnlessInUse(u"new.mp4");
    ASSERT_TRUE(fresh.file && fresh.unchangedForMs);
    // A file just written counts as unchanged for under a minute.
    EXPECT_LT(*fresh.unchangedForMs, 60'000);
    // A clock set back: the file counts as changing still.
    EXPECT_EQ(recovery.openUnlessInUse(u"future.mp4").unchangedForMs, std::nullopt);
}

// A file lengthened without writing: under Wine a hole on the host's disk,
// which the allocation size leaves out as Linux's st_blocks does; Windows
// allocates the length of a file that is not marked sparse.
TEST(Win32ByteFile, TellsTheBytesAllocatedOnDisk) {
    ScratchFolder folder;
    std::unique_ptr<Win32ByteFile> file;
    ASSERT_EQ(Win32ByteFile::CreateNew(folder.file(u"sparse.mp4").u16string(), file),
              CaptureError::Ok);
    const std::vector<uint8_t> block(4096, 0x5A);
    ASSERT_EQ(file->writeAt(0, block), CaptureError::Ok);
    // Truncating to a larger size lengthens the file to 64 MiB (67,108,864 bytes) with only the
    // first 4096 written.
    ASSERT_EQ(file->truncate(64u << 20), CaptureError::Ok);
    // Flushed first, so the allocation reported covers the written block.
    ASSERT_EQ(file->flush(), CaptureError::Ok);
    const std::optional<uint64_t> allocated = file->allocatedBytes();
    ASSERT_TRUE(allocated.has_value());
    // At least the 4096 bytes actually written are allocated in either case.
    EXPECT_GE(*allocated, block.size());
    if (test_support::RunningUnderWine()) {
        EXPECT_LT(*allocated, 1u << 20);
    }
}

}  // namespace
}  // namespace kestrelia
