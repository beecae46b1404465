// The fragmented MP4 writer on files in memory: what lands on disk while a
// recording runs (and would survive a crash), and what finishing makes of it.
#include "core/mp4/fragmented_mp4_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "core/mp4/fragmented_mp4_layout.h"
#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_finaliser.h"
#include "memory_byte_file.h"
#include "mp4_table_reader.h"

namespace kestrelia {
namespace {

using test_support::FindMp4Path;
using test_support::IndexedSamples;
using test_support::MemoryByteFile;
using test_support::Mp4Fields;
using test_support::SampleDeltas;

const std::vector<uint8_t> kSps = {0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40};
const std::vector<uint8_t> kPps = {0x68, 0xEE, 0x3C, 0x80};
constexpr int64_t kFrame90k = 3000;  // 30 frames a second

uint8_t PictureFill(int n) {
    return static_cast<uint8_t>(0x21 + n * 5);
}

void AppendUnit(std::vector<uint8_t>& stream, const std::vector<uint8_t>& unit) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
}

// Picture n as an encoder hands it out: a delimiter, the parameter sets
// before a key frame when asked for, and one slice of 20 + n bytes.
std::vector<uint8_t> Picture(int n, bool key, bool withParameterSets = true) {
    std::vector<uint8_t> stream;
    AppendUnit(stream, {0x09, 0xF0});
    if (key && withParameterSets) {
        AppendUnit(stream, kSps);
        AppendUnit(stream, kPps);
    }
    std::vector<uint8_t> slice(20 + n, PictureFill(n));
    slice[0] = key ? 0x65 : 0x41;
    AppendUnit(stream, slice);
    return stream;
}

struct Recording {
    MemoryByteFile file{std::vector<uint8_t>{}};
    FragmentedMp4Writer writer;
    std::vector<std::vector<uint8_t>> pictures;  // kept alive while written

    explicit Recording(VideoTrackFormat format = {320, 240, {}},
                       FragmentedMp4WriterLimits limits = {})
        : writer(file, std::move(format), limits) {}

    CaptureError write(int n, int64_t decodeTime90k, bool key, bool withParameterSets = true,
                       int64_t presentationTime90k = -1) {
        pictures.push_back(Picture(n, key, withParameterSets));
        return writer.write(
            H264Sample{pictures.back(), decodeTime90k,
                       presentationTime90k < 0 ? decodeTime90k : presentationTime90k, key});
    }

    // count pictures at 30 fps, a key frame every keyInterval.
    void writeSteady(int count, int keyInterval = 30) {
        for (int n = 0; n < count; ++n) {
            ASSERT_EQ(write(n, n * kFrame90k, n % keyInterval == 0), CaptureError::Ok);
        }
    }
};

std::vector<std::string> TopLevelTypes(std::span<const uint8_t> bytes) {
    std::vector<std::string> types;
    const auto boxes = SplitMp4Boxes(bytes);
    for (const Mp4Box& box : boxes.value_or(std::vector<Mp4Box>{})) {
        types.emplace_back(reinterpret_cast<const char*>(box.whole.data() + 4), 4);
    }
    return types;
}

// Each indexed sample holds its slice behind a 4-byte length, and nothing else.
void ExpectSamplesAreTheSlices(std::span<const uint8_t> bytes,
                               const std::vector<int>& pictureNumbers) {
    const auto samples = IndexedSamples(bytes);
    ASSERT_EQ(samples.size(), pictureNumbers.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const int n = pictureNumbers[i];
        ASSERT_EQ(samples[i].size, 4u + 20 + n) << "sample " << i;
        const auto data = bytes.subspan(samples[i].offset, samples[i].size);
        EXPECT_EQ(data[3], 20 + n);
        EXPECT_EQ(std::count(data.begin() + 5, data.end(), PictureFill(n)), 19 + n)
            << "sample " << i;
    }
}

TEST(FragmentedMp4Writer, FinishesIntoAnOrdinaryMp4WithEverySampleWhereItLies) {
    Recording recording;
    recording.writeSteady(95);
    ASSERT_EQ(recording.writer.finish(kFrame90k), CaptureError::Ok);

    const std::vector<uint8_t> bytes = recording.file.contents();
    EXPECT_EQ(TopLevelTypes(bytes), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
    std::vector<int> all(95);
    std::iota(all.begin(), all.end(), 0);
    ExpectSamplesAreTheSlices(bytes, all);
    EXPECT_EQ(SampleDeltas(bytes), std::vector<uint32_t>(95, kFrame90k));
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stss"})),
              (std::vector<uint32_t>{4, 1, 31, 61, 91}));
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "trak", "mdia", "mdhd"}))[2], kVideoTimescale);
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "mvhd"}))[3], 95u * 1000 / 30 + 1);

    // The sample description: the region's size, and the parameter sets
    // taken out of the stream into avcC.
    const auto stsd = FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    ASSERT_GT(stsd.size(), 8u);
    const auto entries = SplitMp4Boxes(stsd.subspan(8));
    ASSERT_TRUE(entries && entries->size() == 1);
    const Mp4Box& avc1 = entries->front();
    EXPECT_EQ(avc1.type, Mp4Type("avc1"));
    Mp4Reader size(avc1.payload.subspan(24));
    EXPECT_EQ(size.u16(), 320);
    EXPECT_EQ(size.u16(), 240);
    const auto children = SplitMp4Boxes(avc1.payload.subspan(78));
    ASSERT_TRUE(children);
    const Mp4Box* avcC = FindMp4Box(*children, Mp4Type("avcC"));
    ASSERT_NE(avcC, nullptr);
    const std::vector<uint8_t> record(avcC->payload.begin(), avcC->payload.end());
    EXPECT_EQ(record, AvcDecoderConfiguration({kSps, kPps}));
    EXPECT_NE(FindMp4Box(*children, Mp4Type("colr")), nullptr);
    EXPECT_NE(FindMp4Box(*children, Mp4Type("pasp")), nullptr);
}

// What a crash leaves: after every key frame that closed a fragment, the
// file on disk is a whole fragmented MP4 holding every picture before it,
// already flushed, and it finishes into a file that plays.
TEST(FragmentedMp4Writer, EachFragmentIsOnDiskAndFinishableAsItCloses) {
    Recording recording;
    int flushesBefore = 0;
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(recording.write(n, n * kFrame90k, n % 30 == 0), CaptureError::Ok);
        const std::vector<uint8_t> onDisk = recording.file.contents();
        MemoryByteFile copy(onDisk);
        const auto layout = ReadFragmentedMp4Layout(copy);
        ASSERT_TRUE(layout) << "after picture " << n;
        // Fragments close as the key frame after them arrives.
        const size_t expected = n < 30 ? 0 : static_cast<size_t>(n / 30 * 30);
        ASSERT_EQ(layout->tracks.at(0).samples.size(), expected) << "after picture " << n;
        EXPECT_EQ(layout->usableLength, onDisk.size());
        EXPECT_EQ(recording.writer.holdsPictures(), expected > 0) << "after picture " << n;
        if (n % 30 == 0 && n > 0) {
            EXPECT_GT(recording.file.flushes, flushesBefore) << "fragment not flushed";
            EXPECT_TRUE(layout->tracks.at(0).samples[expected - 30].isSync);
        }
        flushesBefore = recording.file.flushes;
    }
    MemoryByteFile crashed(recording.file.contents());
    ASSERT_EQ(FinaliseFragmentedMp4(crashed, crashed), CaptureError::Ok);
    std::vector<int> kept(90);
    std::iota(kept.begin(), kept.end(), 0);
    ExpectSamplesAreTheSlices(crashed.contents(), kept);
}

// The file's clock: it starts at the first picture, a pause leaves no gap
// (the picture before it lasts until the one after), decode times that do
// not rise are moved just past their predecessor, and a reordering encoder's
// presentation times become composition offsets.
TEST(FragmentedMp4Writer, TimesBecomeDurationsAndOffsets) {
    struct Case {
        const char* name;
        std::vector<int64_t> decodeTimes;
        std::vector<int64_t> presentationTimes;  // empty: the same
        std::vector<uint32_t> deltas;
        std::vector<int32_t> offsets;  // empty: no ctts
    };
    const std::vector<Case> cases = {
        {"starts at zero", {900'000, 903'000, 906'000}, {}, {3000, 3000, 1500}, {}},
        {"a pause", {0, 3000, 93'000, 96'000}, {}, {3000, 90'000, 3000, 1500}, {}},
        {"not rising", {0, 3000, 3000, 2000, 9000}, {}, {3000, 1, 1, 5998, 1500}, {}},
        {"reordered", {0, 3000, 6000}, {3000, 9000, 6000}, {3000, 3000, 1500}, {3000, 6000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording;
        for (size_t i = 0; i < c.decodeTimes.size(); ++i) {
            const int64_t presentation = c.presentationTimes.empty()
                                             ? c.decodeTimes[i]
                                             : c.presentationTimes[i] + c.decodeTimes[0];
            ASSERT_EQ(
                recording.write(static_cast<int>(i), c.decodeTimes[i], i == 0, true, presentation),
                CaptureError::Ok);
        }
        ASSERT_EQ(recording.writer.finish(1500), CaptureError::Ok);
        const std::vector<uint8_t> bytes = recording.file.contents();
        EXPECT_EQ(SampleDeltas(bytes), c.deltas);
        const auto ctts = FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "ctts"});
        if (c.offsets.empty()) {
            EXPECT_TRUE(ctts.empty());
            continue;
        }
        std::vector<int32_t> offsets;
        const std::vector<uint32_t> fields = Mp4Fields(ctts);
        for (size_t i = 1; i + 1 < fields.size(); i += 2) {
            offsets.insert(offsets.end(), fields[i], static_cast<int32_t>(fields[i + 1]));
        }
        EXPECT_EQ(offsets, c.offsets);
    }
}

// Parameter sets may come apart from the pictures or in band; pictures that
// cannot be decoded (before the first key frame with them) are left out, as
// are empty ones, and parameter sets that differ stay in their sample.
TEST(FragmentedMp4Writer, ParameterSetsAndPicturesThatCannotBeDecoded) {
    std::vector<uint8_t> parameterSets;
    AppendUnit(parameterSets, kSps);
    AppendUnit(parameterSets, kPps);
    {
        SCOPED_TRACE("apart from the pictures");
        Recording recording({320, 240, parameterSets});
        ASSERT_EQ(recording.write(0, 0, false), CaptureError::Ok);  // before any key frame
        ASSERT_EQ(recording.write(1, 3000, true, false), CaptureError::Ok);
        ASSERT_EQ(recording.write(2, 6000, false), CaptureError::Ok);
        ASSERT_EQ(recording.writer.finish(3000), CaptureError::Ok);
        ExpectSamplesAreTheSlices(recording.file.contents(), {1, 2});
    }
    {
        SCOPED_TRACE("known at the start, no picture ever");
        Recording recording({320, 240, parameterSets});
        ASSERT_EQ(recording.writer.begin(), CaptureError::Ok);
        EXPECT_TRUE(recording.writer.hasHeader());
        ASSERT_EQ(recording.writer.finish(3000), CaptureError::Ok);
        const std::vector<uint8_t> bytes = recording.file.contents();
        EXPECT_EQ(TopLevelTypes(bytes), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
        EXPECT_TRUE(IndexedSamples(bytes).empty());
    }
    {
        SCOPED_TRACE("in band, first key frame without them");
        Recording recording;
        ASSERT_EQ(recording.write(0, 0, true, false), CaptureError::Ok);
        ASSERT_EQ(recording.write(1, 3000, true), CaptureError::Ok);
        ASSERT_EQ(recording.write(2, 6000, false), CaptureError::Ok);
        // A delimiter alone is no picture.
        const std::vector<uint8_t> delimiter = {0, 0, 1, 0x09, 0xF0};
        ASSERT_EQ(recording.writer.write(H264Sample{delimiter, 7000, 7000, false}),
                  CaptureError::Ok);
        ASSERT_EQ(recording.writer.finish(3000), CaptureError::Ok);
        const std::vector<uint8_t> bytes = recording.file.contents();
        ExpectSamplesAreTheSlices(bytes, {1, 2});
        EXPECT_EQ(SampleDeltas(bytes), (std::vector<uint32_t>{3000, 3000}));
    }
    {
        SCOPED_TRACE("changed parameter sets stay in band");
        Recording recording;
        ASSERT_EQ(recording.write(0, 0, true), CaptureError::Ok);
        std::vector<uint8_t> picture;
        AppendUnit(picture, {0x67, 0x64, 0x00, 0x28, 0xAC});
        AppendUnit(picture, std::vector<uint8_t>(30, 0x65));
        ASSERT_EQ(recording.writer.write(H264Sample{picture, 3000, 3000, true}), CaptureError::Ok);
        ASSERT_EQ(recording.writer.finish(3000), CaptureError::Ok);
        const auto samples = IndexedSamples(recording.file.contents());
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples[1].size, 4u + 5 + 4 + 30);
    }
    {
        SCOPED_TRACE("never a key frame");
        Recording recording;
        ASSERT_EQ(recording.write(0, 0, false), CaptureError::Ok);
        EXPECT_EQ(recording.writer.finish(3000), CaptureError::WriteFailed);
        EXPECT_TRUE(recording.file.writes.empty());
    }
}

// A full disk mid-recording: the failure comes back at once and on every
// later call, and finishing still makes an ordinary file of the fragments
// that made it, returning the failure.
TEST(FragmentedMp4Writer, AFailedWriteEndsTheRecordingKeepingWhatIsOnDisk) {
    Recording recording;
    recording.writeSteady(60);
    recording.file.failNextWrite = CaptureError::DiskFull;
    EXPECT_EQ(recording.write(60, 60 * kFrame90k, true), CaptureError::DiskFull);
    EXPECT_EQ(recording.write(61, 61 * kFrame90k, false), CaptureError::DiskFull);
    EXPECT_EQ(recording.writer.finish(kFrame90k), CaptureError::DiskFull);

    const std::vector<uint8_t> bytes = recording.file.contents();
    EXPECT_EQ(TopLevelTypes(bytes), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
    std::vector<int> kept(30);
    std::iota(kept.begin(), kept.end(), 0);
    ExpectSamplesAreTheSlices(bytes, kept);
    EXPECT_EQ(recording.writer.write(H264Sample{recording.pictures[0], 0, 0, true}),
              CaptureError::DiskFull);
}

// A file holds pictures only once a fragment with one made it to the disk:
// not with the header alone, nor when the fragment's write or its hand-over
// to the disk failed, however many pictures were given.
TEST(FragmentedMp4Writer, HoldsPicturesOnlyOnceAFragmentWithOneIsOnDisk) {
    struct Case {
        const char* name;
        std::optional<CaptureError> failWrite;
        std::optional<CaptureError> failFlush;
        bool finish;
        bool holds;
    };
    const Case cases[] = {
        {"header and pictures, no fragment closed", {}, {}, false, false},
        {"finishing closes the last fragment", {}, {}, true, true},
        {"the fragment's write fails", CaptureError::DiskFull, {}, true, false},
        {"its hand-over to the disk fails", {}, CaptureError::WriteFailed, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> parameterSets;
        AppendUnit(parameterSets, kSps);
        AppendUnit(parameterSets, kPps);
        Recording recording(VideoTrackFormat{320, 240, parameterSets});
        ASSERT_EQ(recording.writer.begin(), CaptureError::Ok);
        EXPECT_FALSE(recording.writer.holdsPictures()) << "the header alone";
        recording.writeSteady(20);
        EXPECT_FALSE(recording.writer.holdsPictures());
        recording.file.failNextWrite = c.failWrite;
        recording.file.failNextFlush = c.failFlush;
        if (c.finish) {
            recording.writer.finish(kFrame90k);
        }
        EXPECT_EQ(recording.writer.holdsPictures(), c.holds);
    }
}

// An encoder that stops making key frames, or makes huge pictures, still
// has its fragments closed, so that a crash never loses much.
TEST(FragmentedMp4Writer, FragmentsCloseWithoutKeyFramesAtTheLimits) {
    FragmentedMp4WriterLimits limits;
    limits.maxFragmentSpan90k = 2 * int64_t{kVideoTimescale};
    Recording recording({320, 240, {}}, limits);
    recording.writeSteady(200, 1000);
    MemoryByteFile onDisk(recording.file.contents());
    const auto layout = ReadFragmentedMp4Layout(onDisk);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->tracks.at(0).samples.size(), 180u);  // three fragments of 60

    FragmentedMp4WriterLimits tiny;
    tiny.maxSampleBytes = 40;
    Recording refused({320, 240, {}}, tiny);
    EXPECT_EQ(refused.write(40, 0, true), CaptureError::WriteFailed);
}

TEST(H264AnnexB, SplitsUnitsOnBothStartCodesAndFindsTheParameterSets) {
    const std::vector<uint8_t> stream = {0xAA, 0,    0, 0, 1, 0x67, 0x64, 0,    0x1F, 0, 0, 1,
                                         0x68, 0xEE, 0, 0, 0, 0,    1,    0x65, 0x88, 0, 0, 1};
    const auto units = SplitAnnexB(stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(units[0].begin(), units[0].end()),
              (std::vector<uint8_t>{0x67, 0x64, 0, 0x1F}));
    EXPECT_EQ(std::vector<uint8_t>(units[1].begin(), units[1].end()),
              (std::vector<uint8_t>{0x68, 0xEE}));
    EXPECT_EQ(std::vector<uint8_t>(units[2].begin(), units[2].end()),
              (std::vector<uint8_t>{0x65, 0x88}));
    const auto sets = FindParameterSets(stream);
    ASSERT_TRUE(sets);
    EXPECT_EQ(sets->sps, (std::vector<uint8_t>{0x67, 0x64, 0, 0x1F}));

    for (const std::vector<uint8_t>& bad : std::vector<std::vector<uint8_t>>{
             {}, {0, 0, 1, 0x67, 0x64, 0, 0x1F}, {0, 0, 1, 0x67, 0x64, 0, 0, 1, 0x68, 0xEE}}) {
        EXPECT_FALSE(FindParameterSets(bad));
    }
}

TEST(H264AnnexB, TicksFrom100nsRoundToNearest) {
    const std::vector<std::pair<int64_t, int64_t>> cases = {{0, 0},
                                                            {333'333, 3000},
                                                            {10'000'000, 90'000},
                                                            {56, 1},
                                                            {55, 0},
                                                            {-333'333, -3000},
                                                            {36'000'000'000'000, 324'000'000'000}};
    for (const auto& [time100ns, ticks] : cases) {
        EXPECT_EQ(Ticks90kFrom100ns(time100ns), ticks) << time100ns;
    }
}

}  // namespace
}  // namespace kestrelia
