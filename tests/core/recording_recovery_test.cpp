// Finishing the recordings a crash left behind: only this program's, in the
// fragmented form, that nobody holds, and within what a recording can hold.
#include "core/app/recording_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_finaliser.h"
#include "forwarding_byte_file.h"
#include "fragmented_mp4_fixture.h"
#include "memory_byte_file.h"

namespace kestrelia {
namespace {

using test_support::BuildFragmentedMp4;
using test_support::FixtureOptions;
using test_support::ForwardingByteFile;
using test_support::MemoryByteFile;
using test_support::ThreeFragments;

// An hour, the default age of unchanged files, long enough that age never holds a file back unless
// a case sets it.
constexpr int64_t kOldMs = 3'600'000;

// One name's entry: its bytes, how long they have been unchanged (nullopt when unknown), and
// whether someone holds it.
struct FolderFile {
    std::unique_ptr<ByteFile> file;
    std::optional<int64_t> unchangedForMs = kOldMs;
    bool inUse = false;
};

// The recovery's folder kept in memory. Names are listed in std::map order, followed by one that
// was never added, so every run also meets a file that is gone by the time it is opened.
class FakeFolder : public RecoveryFolder {
  public:
    std::map<std::u16string, FolderFile> files;
    std::vector<std::u16string> refused;

    // Replaces any entry of the same name. The returned reference stays valid while the entry
    // does, because the map owns the file.
    MemoryByteFile& add(const std::u16string& name, std::vector<uint8_t> bytes,
                        std::optional<int64_t> unchangedForMs = kOldMs, bool inUse = false) {
        auto memory = std::make_unique<MemoryByteFile>(std::move(bytes));
        MemoryByteFile& added = *memory;
        files[name] = FolderFile{std::move(memory), unchangedForMs, inUse};
        return added;
    }
    MemoryByteFile& memory(const std::u16string& name) {
        // Assumes the entry holds a MemoryByteFile or a class derived from it.
        return static_cast<MemoryByteFile&>(*files.at(name).file);
    }

    std::vector<std::u16string> mp4FileNames() override {
        std::vector<std::u16string> names;
        for (const auto& [name, file] : files) {
            names.push_back(name);
        }
        // Listed, then gone before it was opened.
        names.push_back(u"Kestrelia_20240101_235959.mp4");
        return names;
    }
    // An unknown or held name gives an empty candidate. Otherwise the stored file is wrapped by
    // reference, so the folder keeps ownership while the recovery works through the wrapper.
    RecoveryCandidate openUnlessInUse(const std::u16string& name) override {
        const auto found = files.find(name);
        if (found == files.end() || found->second.inUse) {
            return {};
        }
        return {std::make_unique<ForwardingByteFile>(*found->second.file),
                found->second.unchangedForMs};
    }
    void reportRefused(const std::u16string& name) override { refused.push_back(name); }
};

// Three fragments with this program's writer brand when marked. A trackCount of 2 adds a second
// track, and every track gets a trex.
std::vector<uint8_t> Fragmented(bool marked, int trackCount = 1) {
    FixtureOptions options;
    options.writerBrand = marked;
    options.trackCount = trackCount;
    options.trexForEveryTrack = true;
    return BuildFragmentedMp4(ThreeFragments(), options).bytes;
}

// The expected result: the fixture finalised in place by the real finaliser, reading and writing
// the same file.
std::vector<uint8_t> Finished(std::vector<uint8_t> fragmented) {
    MemoryByteFile file(std::move(fragmented));
    EXPECT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::Ok);
    return file.contents();
}

constexpr char16_t kRecordingName[] = u"Kestrelia_20240101_120000.mp4";

// Which fragmented files are finished: this program's mark or a minute
// without change, a recording's name, and nobody holding the file.
TEST(RecordingRecovery, FinishesOnlyOwnRecordingsNobodyHolds) {
    struct Case {
        bool marked;
        const char16_t* name;
        std::optional<int64_t> unchangedForMs;
        bool inUse;
        bool finished;
    };
    // A marked file is finished at any age, even an unknown one, and a copy-numbered name counts.
    // An unmarked one needs at least kUnmarkedRecordingQuietMs of quiet, so one less or an unknown
    // age leaves it. A held file or a foreign name is left, and neither counts as refused.
    const Case cases[] = {
        {true, kRecordingName, 0, false, true},
        {true, kRecordingName, std::nullopt, false, true},
        {true, u"Kestrelia_20240101_120000_2.mp4", kOldMs, false, true},
        {true, kRecordingName, kOldMs, true, false},
        {true, u"capture.mp4", kOldMs, false, false},
        {false, kRecordingName, kUnmarkedRecordingQuietMs, false, true},
        {false, kRecordingName, kUnmarkedRecordingQuietMs - 1, false, false},
        {false, kRecordingName, std::nullopt, false, false},
        {false, kRecordingName, kOldMs, true, false},
        {false, u"Kestrelia_20240101_120000 (copy).mp4", kOldMs, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const std::vector<uint8_t> fragmented = Fragmented(c.marked);
        FakeFolder folder;
        MemoryByteFile& file = folder.add(c.name, fragmented, c.unchangedForMs, c.inUse);
        const RecoveryReport report = RecoverUnfinishedRecordings(folder);
        EXPECT_EQ(report.finished, c.finished ? 1 : 0);
        EXPECT_EQ(report.failed + report.refused, 0);
        if (c.finished) {
            EXPECT_EQ(file.contents(), Finished(fragmented));
        } else {
            // Untouched means no writes, no truncations and no flushes.
            EXPECT_TRUE(file.writes.empty() && file.truncations.empty());
            EXPECT_EQ(file.flushes, 0);
        }
    }
}

TEST(RecordingRecovery, LeavesFinishedAndOtherFilesAndStopsWhenTold) {
    // Only the two-track fragmented file is finished. An already finished one and a non-MP4 one
    // are left unwritten and not reported.
    const std::vector<uint8_t> withSound = Fragmented(true, 2);
    FakeFolder folder;
    folder.add(u"Kestrelia_20240101_120000.mp4", withSound);
    folder.add(u"Kestrelia_20240101_120001.mp4", Finished(Fragmented(true)));
    folder.add(u"Kestrelia_20240101_120002.mp4", {'h', 'e', 'l', 'l', 'o'});
    const RecoveryReport report = RecoverUnfinishedRecordings(folder);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(report.failed + report.refused, 0);
    const std::vector<uint8_t> soundFinished = folder.memory(kRecordingName).contents();
    const auto boxes = SplitMp4Boxes(soundFinished);
    // The finished file has three top-level boxes, the last being moov, which keeps both trak
    // boxes and no longer has an mvex.
    ASSERT_TRUE(boxes && boxes->size() == 3);
    const auto moov = SplitMp4Boxes(boxes->back().payload);
    ASSERT_TRUE(moov);
    EXPECT_EQ(CountMp4Boxes(*moov, Mp4Type("trak")), 2u);
    EXPECT_EQ(FindMp4Box(*moov, Mp4Type("mvex")), nullptr);
    EXPECT_TRUE(folder.memory(u"Kestrelia_20240101_120001.mp4").writes.empty());
    EXPECT_TRUE(folder.memory(u"Kestrelia_20240101_120002.mp4").writes.empty());
    EXPECT_TRUE(folder.refused.empty());

    // Stopped before it began: nothing touched.
    FakeFolder later;
    later.add(kRecordingName, Fragmented(true));
    // The stop flag is already set when recovery is called.
    std::atomic<bool> stop{true};
    EXPECT_EQ(RecoverUnfinishedRecordings(later, &stop).finished, 0);
    EXPECT_TRUE(later.memory(kRecordingName).writes.empty());

    // A full disk: the file stays as the crash left it, and is counted.
    FakeFolder full;
    const std::vector<uint8_t> fragmented = Fragmented(true);
    // The first write fails with DiskFull. The file is counted as failed, and its bytes afterwards
    // equal the original's.
    full.add(kRecordingName, fragmented).failNextWrite = CaptureError::DiskFull;
    EXPECT_EQ(RecoverUnfinishedRecordings(full).failed, 1);
    EXPECT_EQ(full.memory(kRecordingName).contents(), fragmented);
}

// A marked recording of fragments generated as they are read, never held
// whole: each fragment's moof lists samplesPerFragment samples of one byte
// (the track's default size), whose data follows in an mdat. Sparse, only
// the boxes' own bytes are on disk and the data are holes.
class GeneratedRecording : public ByteFile {
  public:
    // Fragments are not stored. byteAt maps any offset onto the header or onto one fragment
    // template, so the file's claimed size can be huge while its memory stays small.
    GeneratedRecording(uint64_t fragments, uint32_t samplesPerFragment, bool sparse)
        : fragments_(fragments), samplesPerFragment_(samplesPerFragment), sparse_(sparse) {
        FixtureOptions options;
        options.writerBrand = true;
        header_ = BuildFragmentedMp4({}, options).bytes;
        Mp4Writer moof;
        moof.beginBox(Mp4Type("moof"));
        moof.beginFullBox(Mp4Type("mfhd"), 0, 0);
        moof.u32(1);
        moof.endBox();
        moof.beginBox(Mp4Type("traf"));
        // Default duration and size, base is the moof.
        moof.beginFullBox(Mp4Type("tfhd"), 0, 0x020018);
        moof.u32(1);
        moof.u32(512);
        moof.u32(1);
        moof.endBox();
        moof.beginFullBox(Mp4Type("trun"), 0, 0x000001);  // a data offset, nothing per sample
        moof.u32(samplesPerFragment);
        // The data offset's position is remembered and patched below, once the moof's final size
        // is known.
        const size_t dataOffsetAt = moof.data().size();
        moof.u32(0);
        moof.endBox();
        moof.endBox();
        moof.endBox();
        moof_ = moof.take();
        // Taken before the mdat header is appended, so readAt can recognise a read of exactly one
        // moof.
        moofBoxBytes_ = moof_.size();
        Mp4Writer mdatHeader;
        // The mdat's size is its 8-byte header plus one byte per sample.
        mdatHeader.u32(8 + samplesPerFragment);
        mdatHeader.u32(Mp4Type("mdat"));
        // The offset is counted from the moof's start, past the moof and the mdat header, to the
        // first sample byte. The loop writes it big-endian, shifting by 24, 16, 8 and 0.
        const auto dataOffset = static_cast<uint32_t>(moof_.size() + 8);
        for (int i = 0; i < 4; ++i) {
            moof_[dataOffsetAt + i] = static_cast<uint8_t>(dataOffset >> (24 - 8 * i));
        }
        moof_.insert(moof_.end(), mdatHeader.data().begin(), mdatHeader.data().end());
    }

    // Moof, mdat header and samples: the stride at which fragments repeat after the header.
    uint64_t fragmentBytes() const { return moof_.size() + samplesPerFragment_; }
    std::optional<uint64_t> sizeBytes() override {
        return header_.size() + fragments_ * fragmentBytes();
    }
    std::optional<uint64_t> allocatedBytes() override {
        // When sparse, only the header and each fragment's boxes are allocated. For example, 1024
        // fragments of 2^20 samples claim a gibibyte while only a few kilobytes are allocated.
        return sparse_ ? header_.size() + fragments_ * moof_.size() : *sizeBytes();
    }
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override {
        if (offset + bytes.size() > *sizeBytes()) {
            return false;
        }
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = byteAt(offset + i);
        }
        // Any read starting at or past the header whose length equals the moof's counts as one
        // moof read.
        if (offset >= header_.size() && bytes.size() == moofBoxBytes_) {
            ++moofsRead;
        }
        return true;
    }
    // Writes and truncations are only counted and their data dropped, so a finished recording
    // keeps nothing.
    CaptureError writeAt(uint64_t, std::span<const uint8_t>) override {
        ++writes;
        return CaptureError::Ok;
    }
    CaptureError truncate(uint64_t) override {
        ++writes;
        return CaptureError::Ok;
    }
    CaptureError flush() override { return CaptureError::Ok; }

    int moofsRead = 0;
    int writes = 0;

  private:
    uint8_t byteAt(uint64_t offset) const {
        if (offset < header_.size()) {
            return header_[offset];
        }
        const uint64_t inFragment = (offset - header_.size()) % fragmentBytes();
        // Every sample byte reads as the same fixed filler.
        return inFragment < moof_.size() ? moof_[inFragment] : uint8_t{0x5A};
    }

    uint64_t fragments_;
    uint32_t samplesPerFragment_;
    bool sparse_;
    std::vector<uint8_t> header_;  // ftyp and moov
    std::vector<uint8_t> moof_;    // and the mdat's header
    size_t moofBoxBytes_ = 0;
};

// A folder of this one recording, always openable and an hour unchanged, so it is always a
// candidate.
class GeneratedFolder : public RecoveryFolder {
  public:
    explicit GeneratedFolder(GeneratedRecording& file) : file_(file) {}
    std::vector<std::u16string> mp4FileNames() override { return {kRecordingName}; }
    RecoveryCandidate openUnlessInUse(const std::u16string&) override {
        return {std::make_unique<ForwardingByteFile>(file_), kOldMs};
    }
    void reportRefused(const std::u16string& name) override { refused.push_back(name); }
    std::vector<std::u16string> refused;

  private:
    GeneratedRecording& file_;
};

// A million one-byte samples a fragment over holes: a gibibyte of samples
// claimed by a file of a few kilobytes on disk is refused once the samples
// claim more than the file holds, after the first fragment or two.
TEST(RecordingRecovery, RefusesSamplesClaimingMoreThanTheFileHolds) {
    GeneratedRecording sparse(1024, 1u << 20, true);
    GeneratedFolder folder(sparse);
    const RecoveryReport report = RecoverUnfinishedRecordings(folder);
    EXPECT_EQ(report.refused, 1);
    EXPECT_EQ(report.finished + report.failed, 0);
    EXPECT_EQ(folder.refused, std::vector<std::u16string>{kRecordingName});
    // Refusal comes after at most two moofs, long before all 1024 are read.
    EXPECT_LE(sparse.moofsRead, 2);
    EXPECT_EQ(sparse.writes, 0);
}

// On disk in full, but more pictures than a day of recording has.
TEST(RecordingRecovery, RefusesMoreSamplesThanADayOfRecording) {
    const uint64_t dayOfPictures = Mp4LayoutBounds{}.maxPictureSamples;
    // Two fragments fit. With F = D / 2^20 + 1 fragments, F·2^20 is always greater than D, so the
    // second count is always too long.
    for (const uint64_t fragments : {uint64_t{2}, dayOfPictures / (1u << 20) + 1}) {
        SCOPED_TRACE(fragments);
        GeneratedRecording dense(fragments, 1u << 20, false);
        GeneratedFolder folder(dense);
        const RecoveryReport report = RecoverUnfinishedRecordings(folder);
        const bool tooLong = fragments << 20 > dayOfPictures;
        EXPECT_EQ(report.refused, tooLong ? 1 : 0);
        // What fits is finished (through the fake, which keeps nothing).
        EXPECT_EQ(report.finished, tooLong ? 0 : 1);
        // A refused recording gets no writes, and one that fits is written.
        EXPECT_EQ(dense.writes == 0, tooLong);
    }
}

// Reading throws as an allocation that fails would.
class ExhaustingFile : public MemoryByteFile {
  public:
    using MemoryByteFile::MemoryByteFile;
    // Every read throws, whatever is asked.
    bool readAt(uint64_t, std::span<uint8_t>) override { throw std::bad_alloc(); }
};

TEST(RecordingRecovery, AFileThatExhaustsMemoryIsRefusedAndTheNextOneFinished) {
    FakeFolder folder;
    const std::u16string exhausting = u"Kestrelia_20240101_110000.mp4";
    // Set directly with the default age and not in use. Its earlier time sorts it before
    // kRecordingName, so it is listed first.
    folder.files[exhausting].file = std::make_unique<ExhaustingFile>(Fragmented(true));
    folder.add(kRecordingName, Fragmented(true));
    const RecoveryReport report = RecoverUnfinishedRecordings(folder);
    EXPECT_EQ(report.refused, 1);
    EXPECT_EQ(report.finished, 1);
    // Only the exhausting file is reported as refused, and the recording after it is still
    // finished.
    EXPECT_EQ(folder.refused, std::vector<std::u16string>{exhausting});
}

TEST(RecordingRecovery, RunsOnAThreadOfItsOwn) {
    const std::vector<uint8_t> fragmented = Fragmented(true);
    auto folder = std::make_unique<FakeFolder>();
    MemoryByteFile& file = folder->add(kRecordingName, fragmented);
    // Ownership of the folder moves in here. The file reference stays valid because the folder
    // owns the file, and wait hands back the report.
    RecoveryInBackground recovery(std::move(folder));
    EXPECT_EQ(recovery.wait().finished, 1);
    // The contents differ from the fragmented input, showing the file was finished and not just
    // counted.
    EXPECT_NE(file.contents(), fragmented);
}

}  // namespace
}  // namespace kestrelia
