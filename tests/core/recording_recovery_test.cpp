// Finishing the recordings a crash left behind: only those in the
// fragmented form, and never one that another writer holds.
#include "mp4/recording_recovery.h"

#include <gtest/gtest.h>

#include <map>

#include "fragmented_mp4_fixture.h"
#include "memory_byte_file.h"
#include "mp4/mp4_box.h"
#include "mp4/mp4_bytes.h"
#include "mp4/mp4_finaliser.h"

namespace kestrelia {
namespace {

using test_support::BuildFragmentedMp4;
using test_support::MemoryByteFile;
using test_support::ThreeFragments;

// Hands out the folder's files by reference, so the test sees what
// recovery did to them after it let go.
class ForwardingFile : public ByteFile {
  public:
    explicit ForwardingFile(MemoryByteFile& file) : file_(file) {}
    std::optional<uint64_t> sizeBytes() override { return file_.sizeBytes(); }
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override {
        return file_.readAt(offset, bytes);
    }
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        return file_.writeAt(offset, bytes);
    }
    CaptureError truncate(uint64_t length) override { return file_.truncate(length); }
    CaptureError flush() override { return file_.flush(); }

  private:
    MemoryByteFile& file_;
};

class FakeFolder : public RecoveryFolder {
  public:
    std::map<std::u16string, MemoryByteFile> files;
    std::u16string inUse;

    std::vector<std::u16string> mp4FileNames() override {
        std::vector<std::u16string> names;
        for (const auto& [name, file] : files) {
            names.push_back(name);
        }
        names.push_back(u"vanished.mp4");  // listed, then gone before it was opened
        return names;
    }
    std::unique_ptr<ByteFile> openUnlessInUse(const std::u16string& name) override {
        const auto found = files.find(name);
        if (name == inUse || found == files.end()) {
            return nullptr;
        }
        return std::make_unique<ForwardingFile>(found->second);
    }
};

TEST(RecordingRecovery, FinishesOnlyUnfinishedRecordingsNobodyHolds) {
    const std::vector<uint8_t> fragmented = BuildFragmentedMp4(ThreeFragments()).bytes;
    MemoryByteFile finishedCopy(fragmented);
    ASSERT_EQ(FinaliseFragmentedMp4(finishedCopy, finishedCopy), CaptureError::Ok);
    const std::vector<uint8_t> finished = finishedCopy.contents();
    const std::vector<uint8_t> notMp4 = {'h', 'e', 'l', 'l', 'o'};
    test_support::FixtureOptions twoTracks;
    twoTracks.trackCount = 2;
    twoTracks.trexForEveryTrack = true;
    const std::vector<uint8_t> withSound = BuildFragmentedMp4(ThreeFragments(), twoTracks).bytes;

    FakeFolder folder;
    folder.files.emplace(u"crashed with sound.mp4", MemoryByteFile(withSound));
    folder.files.emplace(u"crashed.mp4", MemoryByteFile(fragmented));
    folder.files.emplace(u"recording.mp4", MemoryByteFile(fragmented));
    folder.files.emplace(u"finished.mp4", MemoryByteFile(finished));
    folder.files.emplace(u"other.mp4", MemoryByteFile(notMp4));
    folder.inUse = u"recording.mp4";

    const RecoveryReport report = RecoverUnfinishedRecordings(folder);
    EXPECT_EQ(report.finished, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(folder.files.at(u"crashed.mp4").contents(), finished);
    const std::vector<uint8_t> soundFinished =
        folder.files.at(u"crashed with sound.mp4").contents();
    const auto boxes = SplitMp4Boxes(soundFinished);
    ASSERT_TRUE(boxes && boxes->size() == 3);
    const auto moov = SplitMp4Boxes(boxes->back().payload);
    ASSERT_TRUE(moov);
    EXPECT_EQ(CountMp4Boxes(*moov, Mp4Type("trak")), 2u);
    EXPECT_EQ(FindMp4Box(*moov, Mp4Type("mvex")), nullptr);
    EXPECT_EQ(folder.files.at(u"recording.mp4").contents(), fragmented);
    EXPECT_TRUE(folder.files.at(u"finished.mp4").writes.empty());
    EXPECT_TRUE(folder.files.at(u"other.mp4").writes.empty());

    // On a thread of its own, stopped before it began: nothing touched.
    FakeFolder later;
    later.files.emplace(u"crashed.mp4", MemoryByteFile(fragmented));
    std::atomic<bool> stop{true};
    EXPECT_EQ(RecoverUnfinishedRecordings(later, &stop).finished, 0);
    EXPECT_TRUE(later.files.at(u"crashed.mp4").writes.empty());

    // A full disk: the file stays as the crash left it, and is counted.
    FakeFolder full;
    full.files.emplace(u"crashed.mp4", MemoryByteFile(fragmented));
    full.files.at(u"crashed.mp4").failNextWrite = CaptureError::DiskFull;
    EXPECT_EQ(RecoverUnfinishedRecordings(full).failed, 1);
    EXPECT_EQ(full.files.at(u"crashed.mp4").contents(), fragmented);
}

TEST(RecordingRecovery, RunsOnAThreadOfItsOwn) {
    const std::vector<uint8_t> fragmented = BuildFragmentedMp4(ThreeFragments()).bytes;
    auto folder = std::make_unique<FakeFolder>();
    folder->files.emplace(u"crashed.mp4", MemoryByteFile(fragmented));
    FakeFolder& files = *folder;
    RecoveryInBackground recovery(std::move(folder));
    EXPECT_EQ(recovery.wait().finished, 1);
    EXPECT_NE(files.files.at(u"crashed.mp4").contents(), fragmented);
}

}  // namespace
}  // namespace kestrelia
