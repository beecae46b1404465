#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "capture/win32_byte_file.h"
#include "capture/win32_recovery_folder.h"
#include "scratch_folder.h"

namespace kestrelia {
namespace {

using test_support::ScratchFolder;

std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32RecoveryFolder, ListsTheMp4FilesOnly) {
    ScratchFolder folder;
    for (const char16_t* name : {u"Kestrelia_20240101_120000.mp4", u"UPPER.MP4", u"notes.txt",
                                 u"a.mp4x", u"clip.mp4.part", u"\u00e9t\u00e9.mp4"}) {
        std::ofstream(folder.file(name), std::ios::binary) << "x";
    }
    std::filesystem::create_directory(folder.file(u"folder.mp4"));
    Win32RecoveryFolder recovery(folder.file(u"").u16string());
    EXPECT_EQ(Sorted(recovery.mp4FileNames()),
              (std::vector<std::u16string>{u"Kestrelia_20240101_120000.mp4", u"UPPER.MP4",
                                           u"\u00e9t\u00e9.mp4"}));
    // The folder as the settings keep it, without a separator at the end.
    std::u16string bare = folder.file(u"").u16string();
    bare.pop_back();
    EXPECT_EQ(Win32RecoveryFolder(bare).mp4FileNames().size(), 3u);
    EXPECT_TRUE(Win32RecoveryFolder(folder.file(u"missing").u16string()).mp4FileNames().empty());
}

TEST(Win32RecoveryFolder, StopsListingAtItsBound) {
    ScratchFolder folder;
    for (const char16_t* name : {u"a.mp4", u"b.mp4", u"c.mp4", u"d.mp4", u"e.mp4"}) {
        std::ofstream(folder.file(name)) << "x";
    }
    EXPECT_EQ(Win32RecoveryFolder(folder.file(u"").u16string(), 3).mp4FileNames().size(), 3u);
}

TEST(Win32RecoveryFolder, LeavesARecordingInProgressAlone) {
    ScratchFolder folder;
    const std::u16string name = u"Kestrelia_20240101_120000.mp4";
    std::unique_ptr<Win32ByteFile> recording;
    ASSERT_EQ(Win32ByteFile::CreateNew(folder.file(name).u16string(), recording), CaptureError::Ok);
    Win32RecoveryFolder recovery(folder.file(u"").u16string());
    EXPECT_EQ(recovery.openUnlessInUse(name), nullptr);
    recording.reset();
    std::unique_ptr<ByteFile> left = recovery.openUnlessInUse(name);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->sizeBytes(), 0u);
}

}  // namespace
}  // namespace kestrelia
