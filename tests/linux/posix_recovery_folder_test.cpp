// The output folder as recovery sees it on disk: which files it may open,
// how long they have gone unchanged and what they take on disk.
#include "linux/encode/posix_recovery_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "linux/encode/posix_byte_file.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using test_support::ScratchDirectory;

// Sets the access time to now and the modification time the given seconds earlier; a negative
// count puts it in the future. Its assertions end only this helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void SetModifiedSecondsAgo(const std::string& path, int64_t seconds) {
    timespec now{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    const timespec times[2] = {now, {now.tv_sec - seconds, now.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PosixRecoveryFolder, TellsHowLongAFileHasGoneUnchanged) {
    ScratchDirectory directory;
    for (const char* name : {"old.mp4", "new.mp4", "future.mp4"}) {
        std::ofstream(directory.file(name)) << "x";
    }
    ASSERT_NO_FATAL_FAILURE(SetModifiedSecondsAgo(directory.file("old.mp4"), 120));
    ASSERT_NO_FATAL_FAILURE(SetModifiedSecondsAgo(directory.file("future.mp4"), -3600));
    // The folder gets the scratch path, and the files are then asked for by bare name.
    PosixRecoveryFolder folder(directory.path().string());

    const RecoveryCandidate old = folder.openUnlessInUse(u"old.mp4");
    ASSERT_TRUE(old.file);
    ASSERT_TRUE(old.unchangedForMs);
    // At least the 120 seconds set back; the upper bound leaves room for a slow run.
    EXPECT_GE(*old.unchangedForMs, 120'000);
    EXPECT_LT(*old.unchangedForMs, 600'000);
    const RecoveryCandidate fresh = folder.openUnlessInUse(u"new.mp4");
    ASSERT_TRUE(fresh.file && fresh.unchangedForMs);
    EXPECT_LT(*fresh.unchangedForMs, 60'000);
    // A clock set back: the file counts as changing still.
    EXPECT_EQ(folder.openUnlessInUse(u"future.mp4").unchangedForMs, std::nullopt);
    EXPECT_FALSE(folder.openUnlessInUse(u"missing.mp4").file);

    CaptureError error = CaptureError::Ok;
    // This file stays open while recording lives, and that is what makes held.mp4 count as in use
    // below.
    const auto recording = PosixByteFile::createNew(directory.file("held.mp4"), error);
    ASSERT_TRUE(recording);
    EXPECT_FALSE(folder.openUnlessInUse(u"held.mp4").file);
}

// A sparse file's holes take nothing on disk; written bytes do.
TEST(PosixByteFile, TellsTheBytesAllocatedOnDisk) {
    ScratchDirectory directory;
    CaptureError error = CaptureError::Ok;
    const auto sparse = PosixByteFile::createNew(directory.file("sparse.mp4"), error);
    ASSERT_TRUE(sparse);
    const std::vector<uint8_t> block(4096, 0x5A);
    ASSERT_EQ(sparse->writeAt(0, block), CaptureError::Ok);
    // Grows the file to 64 MiB with only 4 KiB written, leaving the rest as a hole.
    ASSERT_EQ(sparse->truncate(64u << 20), CaptureError::Ok);
    ASSERT_EQ(sparse->flush(), CaptureError::Ok);
    ASSERT_TRUE(sparse->allocatedBytes());
    EXPECT_GE(*sparse->allocatedBytes(), block.size());
    // Under 1 MiB allocated for a 64 MiB length shows the hole is not counted.
    EXPECT_LT(*sparse->allocatedBytes(), 1u << 20);

    const auto dense = PosixByteFile::createNew(directory.file("dense.mp4"), error);
    ASSERT_TRUE(dense);
    const std::vector<uint8_t> bytes(1u << 20, 0x5A);
    ASSERT_EQ(dense->writeAt(0, bytes), CaptureError::Ok);
    ASSERT_EQ(dense->flush(), CaptureError::Ok);
    // value_or(0) turns a missing answer into a failed check instead of dereferencing an empty
    // optional.
    EXPECT_GE(dense->allocatedBytes().value_or(0), bytes.size());
}

}  // namespace
}  // namespace kestrelia
