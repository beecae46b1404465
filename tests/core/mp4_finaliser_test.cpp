// Finishing fragmented MP4 files in place, on files in memory whose every
// field is known, so that the index can be checked against where each
// sample's bytes really lie.
#include "core/mp4/mp4_finaliser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "fragmented_mp4_fixture.h"
#include "memory_byte_file.h"
#include "mp4_table_reader.h"

namespace kestrelia {
namespace {

using namespace test_support;

// Names the top-level boxes in file order from the four type bytes after each box's 32-bit size
// field; a file that cannot be split gives the single name "(damaged)", so a comparison fails with
// a readable value.
std::vector<std::string> TopLevelTypes(std::span<const uint8_t> bytes) {
    std::vector<std::string> types;
    const auto boxes = SplitMp4Boxes(bytes);
    if (!boxes) {
        return {"(damaged)"};
    }
    for (const Mp4Box& box : *boxes) {
        types.emplace_back(reinterpret_cast<const char*>(box.whole.data() + 4), 4);
    }
    return types;
}

// A disk that cannot read the bytes at one offset.
class UnreadableAt final : public MemoryByteFile {
  public:
    UnreadableAt(std::vector<uint8_t> bytes, uint64_t offset)
        : MemoryByteFile(std::move(bytes)), offset_(offset) {}
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override {
        // Only a read that starts exactly at the chosen offset fails; one starting elsewhere
        // succeeds even when it covers that offset.
        return offset != offset_ && MemoryByteFile::readAt(offset, bytes);
    }

  private:
    uint64_t offset_;
};

// Every sample is indexed at the bytes the fixture filled for it.
void ExpectIndexFindsEverySample(MemoryByteFile& file, std::span<const uint8_t> moovOrFile,
                                 size_t sampleCount) {
    // The index may come from a whole file or from the moov's bytes alone, since the lookup starts
    // at a top-level moov either way; the offsets are then read from the finished file.
    const std::vector<IndexedSample> samples = IndexedSamples(moovOrFile);
    // An ASSERT failing here leaves only this helper; the calling test goes on with its remaining
    // checks.
    ASSERT_EQ(samples.size(), sampleCount);
    for (size_t n = 0; n < samples.size(); ++n) {
        std::vector<uint8_t> bytes(samples[n].size);
        ASSERT_TRUE(file.readAt(samples[n].offset, bytes)) << "sample " << n;
        // A sample passes only if every byte equals the fill of sample n, so an offset or size off
        // by one byte lands on a neighbour's fill or a header and fails.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), SampleFill(n)),
                  static_cast<ptrdiff_t>(bytes.size()))
            << "sample " << n;
    }
}

TEST(Mp4Finaliser, IndexesEverySampleWhereItLiesWithoutMovingIt) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    MemoryByteFile file(fixture.bytes);
    // The same file serves as source and target, so it is finished in place.
    ASSERT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::Ok);

    const std::vector<uint8_t> bytes = file.contents();
    EXPECT_EQ(TopLevelTypes(bytes), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
    // One mdat from the old moov on, its header written over that moov.
    const auto boxes = SplitMp4Boxes(bytes);
    // Box 1 is the new mdat: it starts where the old moov started and runs to the old end of the
    // file, where the new moov begins.
    EXPECT_EQ((*boxes)[1].whole.data() - bytes.data(), static_cast<ptrdiff_t>(fixture.moovOffset));
    EXPECT_EQ((*boxes)[1].whole.size(), fixture.fileSize() - fixture.moovOffset);
    // Only the first 8 bytes of the old moov change, into the mdat header, so no fragment's bytes
    // move.
    EXPECT_TRUE(std::equal(fixture.bytes.begin() + fixture.moovOffset + 8, fixture.bytes.end(),
                           bytes.begin() + fixture.moovOffset + 8));
    ExpectIndexFindsEverySample(file, bytes, 12);

    EXPECT_EQ(SampleDeltas(bytes), std::vector<uint32_t>(12, 512));
    // stss holds its entry count, 3, then the sync sample numbers counted from 1: 1, 5 and 9.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stss"})),
              (std::vector<uint32_t>{3, 1, 5, 9}));
    // The finished moov carries no ctts, no mvex and no edts.
    EXPECT_TRUE(FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "ctts"}).empty());
    EXPECT_TRUE(FindMp4Path(bytes, {"moov", "mvex"}).empty());
    EXPECT_TRUE(FindMp4Path(bytes, {"moov", "trak", "edts"}).empty());
    // Durations: 12 * 512 in 1/15360 s is 400 ms.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "mvhd"}))[3], 400u);
    // In the version 0 layouts, mvhd's duration is field 3, after creation, modification and
    // timescale, and tkhd's is field 4, after creation, modification, track id and a reserved
    // field.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "trak", "tkhd"}))[4], 400u);
    // mdhd keeps the media timescale: 12 samples of 512 make 6144.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "trak", "mdia", "mdhd"}))[3], 12u * 512);
}

// Each sample lasts until the next one starts: a fragment's own decode time
// (a pause) wins over the sum of durations, and one without continues it.
TEST(Mp4Finaliser, KeepsGapsAndCompositionOffsets) {
    // Each sample's first field is its duration and its third its composition offset, as the
    // deltas and ctts below bear out; fragment one lasts 512 + 512 + 700 = 1724.
    std::vector<FixtureFragment> fragments = {
        {0, {{512, 50, 1024, true}, {512, 40, -512, false}, {700, 30, 0, false}}},
        {std::nullopt, {{512, 50, 0, true}, {512, 40, 0, false}}},
        {10'000, {{512, 50, 0, true}, {300, 40, 0, false}}},
    };
    const FixtureFile fixture = BuildFragmentedMp4(fragments);
    MemoryByteFile file(fixture.bytes);
    ASSERT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::Ok);
    const std::vector<uint8_t> bytes = file.contents();

    // Fragment two's last sample starts at 1724 + 512 = 2236, so it lasts the 7764 up to fragment
    // three instead of its own 512.
    ExpectIndexFindsEverySample(file, bytes, 7);
    // Fragment two starts where fragment one's durations end (1724), and
    // ends at 2748; fragment three starts at 10000.
    EXPECT_EQ(SampleDeltas(bytes),
              (std::vector<uint32_t>{512, 512, 700, 512, 10'000 - 2236, 512, 300}));
    // The last sample starts at 10000 + 512 and lasts 300, so the track ends at 10812.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "trak", "mdia", "mdhd"}))[3], 10'812u);
    const auto ctts = FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "ctts"});
    ASSERT_FALSE(ctts.empty());
    EXPECT_EQ(ctts[0], 1) << "negative offsets need version 1";
    // Runs of equal offsets: one sample at 1024, one at -512 read back as unsigned, then five at
    // 0.
    EXPECT_EQ(Mp4Fields(ctts),
              (std::vector<uint32_t>{3, 1, 1024, 1, static_cast<uint32_t>(-512), 5, 0}));
}

TEST(Mp4Finaliser, WidensDurationsThatOutgrow32Bits) {
    std::vector<FixtureFragment> fragments = ThreeFragments();
    uint64_t time = 0;
    for (FixtureFragment& fragment : fragments) {
        // Each fragment starts where the earlier durations end, so there are no gaps and only the
        // size of the numbers is tested.
        fragment.decodeTime = time;
        for (FixtureSample& sample : fragment.samples) {
            // Twelve samples of 500,000,000 make 6,000,000,000, beyond the 4,294,967,295 that 32
            // bits hold.
            sample.duration = 500'000'000;
            time += sample.duration;
        }
    }
    FixtureOptions options;
    options.mediaTimescale = 1'000'000'000;
    MemoryByteFile file(BuildFragmentedMp4(fragments, options).bytes);
    ASSERT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::Ok);
    const std::vector<uint8_t> bytes = file.contents();

    const auto mdhd = FindMp4Path(bytes, {"moov", "trak", "mdia", "mdhd"});
    ASSERT_FALSE(mdhd.empty());
    EXPECT_EQ(mdhd[0], 1);
    const std::vector<uint32_t> fields =
        Mp4Fields(mdhd);  // 64-bit times, timescale, 64-bit duration
    EXPECT_EQ(fields[4], 1'000'000'000u);
    // Version 1 puts the 64-bit duration in fields 5 and 6, high word first.
    EXPECT_EQ(uint64_t{fields[5]} << 32 | fields[6], 6'000'000'000u);
    // 6000 still fits in 32 bits, so mvhd keeps its version 0 layout.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "mvhd"}))[3], 6000u);
    ExpectIndexFindsEverySample(file, bytes, 12);
}

// A crash or a full disk tears the last fragment; it is dropped whole.
TEST(Mp4Finaliser, DropsAFragmentTornAtTheEnd) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    const uint64_t lastMoof = fixture.moofOffsets[2];
    const uint64_t lastMdat = fixture.mdatOffsets[2];
    struct Cut {
        const char* where;
        uint64_t length;
    };
    // The cuts stop the last fragment mid-payload, inside the 8-byte mdat header, right after the
    // moof, inside the moof's body and inside its 4-byte size field.
    const Cut cuts[] = {
        {"inside the last mdat", lastMdat + 20},
        {"inside the last mdat's header", lastMdat + 5},
        {"between moof and mdat", lastMdat},
        {"inside the last moof", lastMoof + 30},
        {"inside the last moof's header", lastMoof + 3},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        MemoryByteFile file(
            std::vector<uint8_t>(fixture.bytes.begin(), fixture.bytes.begin() + cut.length));
        ASSERT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::Ok);
        const std::vector<uint8_t> bytes = file.contents();
        EXPECT_EQ(TopLevelTypes(bytes), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
        // The new moov sits where the torn moof began, so nothing of the torn fragment remains.
        EXPECT_EQ(SplitMp4Boxes(bytes)->at(2).whole.data() - bytes.data(),
                  static_cast<ptrdiff_t>(lastMoof));
        ExpectIndexFindsEverySample(file, bytes, 8);
    }
}

// Returns a copy of bytes with value written big-endian at offset, as MP4 fields are stored: 2
// becomes 00 00 00 02.
std::vector<uint8_t> WithField(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    return bytes;
}

// Reads the big-endian 32-bit value at offset, the inverse of WithField.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) << 24 |
           static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

TEST(Mp4Finaliser, LeavesAloneWhatItCannotFinish) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    MemoryByteFile finished(fixture.bytes);
    ASSERT_EQ(FinaliseFragmentedMp4(finished, finished), CaptureError::Ok);
    // The ftyp and fragments without the moov that sets up the track.
    std::vector<uint8_t> headless = fixture.bytes;
    headless.erase(headless.begin() + fixture.moovOffset,
                   headless.begin() + fixture.moovOffset + fixture.moovSize);
    FixtureOptions noMvex;
    noMvex.withMvex = false;
    FixtureOptions twoTracks;
    twoTracks.trackCount = 2;
    FixtureOptions threeTracks;
    threeTracks.trackCount = 3;
    threeTracks.trexForEveryTrack = true;
    // Copied from threeTracks so every track keeps its trex, then cut to two tracks sharing one
    // id.
    FixtureOptions twoAlike = threeTracks;
    twoAlike.trackCount = 2;
    twoAlike.sameTrackIds = true;
    // Offsets inside the first moof: its trun's data offset, then the track
    // id in its tfhd (moof header 8, mfhd 16, traf header 8, tfhd header 12).
    const size_t firstMoof = fixture.moofOffsets[0];
    const size_t tfhdTrackId = firstMoof + 8 + 16 + 8 + 12;
    // The second fragment's data shifted to run into the third moof, whose
    // own mdat is torn: cutting that fragment off as torn would leave the
    // second one pointing past the end.
    const size_t secondTrunDataOffset = fixture.moofOffsets[1] + 8 + 16 + 8 + 12 + 4 + 20 + 12 + 4;
    std::vector<uint8_t> intoTornMoof = WithField(
        fixture.bytes, secondTrunDataOffset, ReadU32(fixture.bytes, secondTrunDataOffset) + 16);
    // Cut 20 bytes into the third mdat, so the third fragment is the torn one.
    intoTornMoof.resize(fixture.mdatOffsets[2] + 20);
    const std::string text = "not a video at all";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"finished already", finished.contents()},
        {"fragments without a moov", headless},
        {"a moov without mvex", BuildFragmentedMp4(ThreeFragments(), noMvex).bytes},
        {"two tracks, one without trex", BuildFragmentedMp4(ThreeFragments(), twoTracks).bytes},
        {"three tracks", BuildFragmentedMp4(ThreeFragments(), threeTracks).bytes},
        {"two tracks of one id", BuildFragmentedMp4(ThreeFragments(), twoAlike).bytes},
        {"a fragment of another track", WithField(fixture.bytes, tfhdTrackId, 2)},
        {"an early fragment's data past the end",
         WithField(fixture.bytes, tfhdTrackId + 4 + 20 + 12 + 4, 0x7FFF'0000)},
        {"a fragment's data running into a torn one's moof", intoTornMoof},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryByteFile file(c.bytes);
        // Every case is refused with WriteFailed and the file is left as it was: no write, no
        // truncation, the same bytes; "finished already" shows a second run leaves a finished file
        // alone.
        EXPECT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::WriteFailed);
        EXPECT_TRUE(file.writes.empty());
        EXPECT_TRUE(file.truncations.empty());
        EXPECT_EQ(file.contents(), c.bytes);
    }
}

// The fixture's three fragments make eight top-level boxes and twelve
// samples; a bound below either refuses the file.
TEST(Mp4Finaliser, RefusesAFileBeyondItsBounds) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    struct Case {
        uint64_t maxTopLevelBoxes;
        uint64_t maxPictureSamples;
        bool planned;
    };
    // The first case meets both bounds exactly; lowering either by one refuses the plan.
    for (const Case& c : {Case{8, 12, true}, Case{7, 12, false}, Case{8, 11, false}}) {
        SCOPED_TRACE(testing::Message() << c.maxTopLevelBoxes << " " << c.maxPictureSamples);
        Mp4LayoutBounds bounds;
        bounds.maxTopLevelBoxes = c.maxTopLevelBoxes;
        bounds.maxPictureSamples = c.maxPictureSamples;
        MemoryByteFile file(fixture.bytes);
        EXPECT_EQ(PlanMp4Finish(file, bounds).has_value(), c.planned);
    }
}

TEST(Mp4Finaliser, PlaysAsFragmentedOrAsOrdinaryAfterEachStep) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    MemoryByteFile file(fixture.bytes);
    const auto plan = PlanMp4Finish(file);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(file.writes.empty());

    ASSERT_EQ(AppendRegularMoov(file, *plan), CaptureError::Ok);
    std::vector<uint8_t> bytes = file.contents();
    // The fragmented file as it was, then the moov that readers skip as a duplicate.
    EXPECT_TRUE(std::equal(fixture.bytes.begin(), fixture.bytes.end(), bytes.begin()));
    EXPECT_EQ(TopLevelTypes(bytes).back(), "moov");
    // The file grew by exactly the planned moov, which sits at the old end.
    EXPECT_EQ(bytes.size(), fixture.fileSize() + plan->moov.size());
    // Both flushes come before the header is written, so a stop between the steps leaves the
    // fragmented file with a moov after it.
    EXPECT_GE(file.flushes, 2) << "the fragments, then the moov";

    const int flushesBefore = file.flushes;
    // The second step turns the old moov into an mdat header, making it and every fragment that
    // mdat's payload.
    ASSERT_EQ(CommitRegularMoov(file, *plan), CaptureError::Ok);
    EXPECT_EQ(TopLevelTypes(file.contents()), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
    // Two writes in all: the appended moov as one write, then the 8-byte header at moovOffset.
    ASSERT_EQ(file.writes.size(), 2u);
    EXPECT_EQ(file.writes[1].offset, fixture.moovOffset);
    EXPECT_EQ(file.writes[1].length, 8u);
    EXPECT_EQ(file.flushes, flushesBefore + 1);
}

TEST(Mp4Finaliser, ReportsWhatTheFileReports) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    {
        SCOPED_TRACE("the moov does not fit: the file is left as it was");
        MemoryByteFile file(fixture.bytes);
        file.failNextWrite = CaptureError::DiskFull;
        // The failed write leaves nothing appended, so the file is as it was.
        EXPECT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::DiskFull);
        EXPECT_EQ(file.contents(), fixture.bytes);
    }
    {
        SCOPED_TRACE("the fragments cannot be flushed: nothing is written");
        MemoryByteFile file(fixture.bytes);
        // The fragments are flushed before any write, so a failed flush stops the finish before
        // anything is written.
        file.failNextFlush = CaptureError::WriteFailed;
        EXPECT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::WriteFailed);
        EXPECT_TRUE(file.writes.empty());
    }
    {
        // Taken for the end of the file, the unreadable moof would have the
        // finish cut off the last fragment.
        SCOPED_TRACE("a fragment's header cannot be read: refused, nothing cut off");
        UnreadableAt file(fixture.bytes, fixture.moofOffsets[2]);
        // An unreadable moof is refused instead of being taken for the end of the file.
        EXPECT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::WriteFailed);
        EXPECT_TRUE(file.truncations.empty());
        EXPECT_TRUE(file.writes.empty());
    }
    {
        SCOPED_TRACE("the header cannot be written: still the fragmented file");
        MemoryByteFile file(fixture.bytes);
        const auto plan = PlanMp4Finish(file);
        ASSERT_TRUE(plan.has_value());
        ASSERT_EQ(AppendRegularMoov(file, *plan), CaptureError::Ok);
        file.failNextWrite = CaptureError::WriteFailed;
        EXPECT_EQ(CommitRegularMoov(file, *plan), CaptureError::WriteFailed);
        // The original bytes are still the file's prefix, so it still reads as the fragmented file
        // with a moov after it.
        EXPECT_TRUE(
            std::equal(fixture.bytes.begin(), fixture.bytes.end(), file.contents().begin()));
    }
}

// Media beyond 4 GiB needs co64 chunk offsets and a 64-bit mdat size. A
// hole of zeros, skipped by a free box, puts it there in a sparse file.
TEST(Mp4Finaliser, ReachesMediaBeyondFourGibibytes) {
    const FixtureFile fixture = BuildFragmentedMp4(ThreeFragments());
    const uint64_t headerEnd = fixture.moovOffset + fixture.moovSize;
    // 2^32 + 4096 bytes push every fragment past the 4 GiB mark.
    constexpr uint64_t kHoleBytes = (uint64_t{1} << 32) + 4096;
    Mp4Writer freeBox;
    // Size 1 means a 64-bit size follows the type; that size counts the box's 16-byte header, so
    // the free box spans exactly the hole.
    freeBox.u32(1);
    freeBox.u32(Mp4Type("free"));
    freeBox.u64(kHoleBytes);
    MemoryByteFile file(headerEnd + kHoleBytes + (fixture.fileSize() - headerEnd));
    file.place(0, std::span(fixture.bytes).first(headerEnd));
    file.place(headerEnd, freeBox.data());
    file.place(headerEnd + kHoleBytes, std::span(fixture.bytes).subspan(headerEnd));
    const uint64_t sizeBefore = *file.sizeBytes();

    ASSERT_EQ(FinaliseFragmentedMp4(file, file), CaptureError::Ok);

    std::vector<uint8_t> mdatHeader(16);
    // The mdat over the old moov needs the 16-byte form: size 1, the type, then a 64-bit size
    // reaching to the old end.
    ASSERT_TRUE(file.readAt(fixture.moovOffset, mdatHeader));
    Mp4Reader header(mdatHeader);
    EXPECT_EQ(header.u32(), 1u);
    EXPECT_EQ(header.u32(), Mp4Type("mdat"));
    EXPECT_EQ(header.u64(), sizeBefore - fixture.moovOffset);
    std::vector<uint8_t> moov(*file.sizeBytes() - sizeBefore);
    ASSERT_TRUE(file.readAt(sizeBefore, moov));
    // Chunk offsets past 32 bits go in co64, and no stco is written.
    EXPECT_FALSE(FindMp4Path(moov, {"moov", "trak", "mdia", "minf", "stbl", "co64"}).empty());
    EXPECT_TRUE(FindMp4Path(moov, {"moov", "trak", "mdia", "minf", "stbl", "stco"}).empty());
    ExpectIndexFindsEverySample(file, moov, 12);
}

}  // namespace
}  // namespace kestrelia
