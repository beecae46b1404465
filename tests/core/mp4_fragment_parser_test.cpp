// The parts of a movie fragment the muxer may leave out, and damaged ones.
#include "core/mp4/mp4_fragment_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "core/mp4/mp4_bytes.h"

namespace kestrelia {
namespace {

constexpr uint32_t kTrackId = 1;
const Mp4TrackDefaults kTrex{kTrackId, 1, 512, 100, 0x00010000};  // non-sync by default

// tfhd flags: default-base-is-moof, default sample duration
constexpr uint32_t kBaseIsMoof = 0x020000;
constexpr uint32_t kDefaultDuration = 0x000008;
// trun flags: data offset, first sample flags, sample size
constexpr uint32_t kDataOffset = 0x000001;
constexpr uint32_t kFirstSampleFlags = 0x000004;
constexpr uint32_t kSampleSize = 0x000200;

// Two trafs of the same track without a base of their own: the first's data
// starts at the moof, the second's where the first's ends. Fields missing
// from the runs come from tfhd, else from trex.
std::vector<uint8_t> TwoImplicitTrafs() {
    Mp4Writer out;
    out.beginBox(Mp4Type("moof"));
    out.beginFullBox(Mp4Type("mfhd"), 0, 0);
    out.u32(1);
    out.endBox();
    for (int traf = 0; traf < 2; ++traf) {
        out.beginBox(Mp4Type("traf"));
        out.beginFullBox(Mp4Type("tfhd"), 0, traf == 0 ? kDefaultDuration : 0);
        out.u32(kTrackId);
        if (traf == 0) {
            out.u32(1000);
        }
        out.endBox();
        out.beginFullBox(Mp4Type("trun"), 0,
                         traf == 0 ? kDataOffset | kFirstSampleFlags : kSampleSize);
        out.u32(traf == 0 ? 3 : 2);
        if (traf == 0) {
            out.u32(200);  // data offset from the moof
            out.u32(0);    // the first sample is a sync sample
        } else {
            out.u32(7);
            out.u32(9);
        }
        out.endBox();
        out.endBox();
    }
    out.endBox();
    return out.take();
}

TEST(Mp4FragmentParser, FillsInWhatTheFragmentLeavesOut) {
    const std::vector<uint8_t> moof = TwoImplicitTrafs();
    Mp4SampleTable table;
    uint64_t nextDecodeTime = 40;
    const auto data = AppendMp4Fragment(moof, 5000, kTrex, table, nextDecodeTime);
    ASSERT_TRUE(data.has_value());

    ASSERT_EQ(table.samples.size(), 5u);
    const uint64_t times[] = {40, 1040, 2040, 3040, 3552};
    const uint32_t sizes[] = {100, 100, 100, 7, 9};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.samples[i].decodeTime, times[i]);
        EXPECT_EQ(table.samples[i].size, sizes[i]);
        EXPECT_EQ(table.samples[i].isSync, i == 0);
    }
    EXPECT_EQ(nextDecodeTime, 3552u + 512);
    ASSERT_EQ(table.chunks.size(), 2u);
    EXPECT_EQ(table.chunks[0].offset, 5200u);
    EXPECT_EQ(table.chunks[1].offset, 5500u);
    EXPECT_EQ(data->begin, 5200u);
    EXPECT_EQ(data->end, 5516u);
}

// Every prefix of a good fragment, and a few damaged fields, are refused
// without touching what earlier fragments added.
TEST(Mp4FragmentParser, RefusesDamageAndLeavesTheTableAlone) {
    const std::vector<uint8_t> moof = TwoImplicitTrafs();
    Mp4SampleTable earlier;
    uint64_t time = 0;
    ASSERT_TRUE(AppendMp4Fragment(moof, 0, kTrex, earlier, time).has_value());

    std::vector<std::vector<uint8_t>> damaged;
    // Cut after the moof's header, its mfhd or its first traf, it is a whole
    // fragment with fewer parts.
    const size_t wholeParts[] = {8, 8 + 16, 8 + 16 + 52};
    for (size_t length = 0; length < moof.size(); ++length) {
        if (std::find(std::begin(wholeParts), std::end(wholeParts), length) !=
            std::end(wholeParts)) {
            continue;
        }
        std::vector<uint8_t> cut(moof.begin(), moof.begin() + length);
        if (length >= 4) {
            cut[3] = static_cast<uint8_t>(length);  // the box claims only what is there
        }
        damaged.push_back(cut);
    }
    std::vector<uint8_t> otherTrack = moof;
    otherTrack[8 + 16 + 8 + 12 + 3] = 2;  // tfhd's track id
    damaged.push_back(otherTrack);
    std::vector<uint8_t> hugeCount = moof;
    hugeCount[8 + 16 + 8 + 20 + 12] = 0x7F;  // trun's sample count
    damaged.push_back(hugeCount);

    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        Mp4SampleTable table = earlier;
        uint64_t nextDecodeTime = time;
        EXPECT_FALSE(AppendMp4Fragment(damaged[i], 0, kTrex, table, nextDecodeTime).has_value());
        EXPECT_EQ(table.samples.size(), earlier.samples.size());
        EXPECT_EQ(table.chunks.size(), earlier.chunks.size());
        EXPECT_EQ(nextDecodeTime, time);
    }
}

// A fragment of two tracks: each traf goes to the table of the track it
// names, with that track's defaults and decode time; a traf of a track the
// file does not have spoils the whole fragment, in every table.
TEST(Mp4FragmentParser, SortsTheTrafsOfTwoTracks) {
    std::vector<uint8_t> moof = TwoImplicitTrafs();
    const size_t secondTrackId = 8 + 16 + 52 + 8 + 12 + 3;
    moof[secondTrackId] = 2;
    const Mp4TrackDefaults tracks[] = {kTrex, {2, 1, 1024, 50, 0}};
    std::vector<Mp4SampleTable> tables(2);
    std::vector<uint64_t> nextDecodeTimes = {40, 96'000};
    const auto data = AppendMp4Fragment(moof, 5000, tracks, tables, nextDecodeTimes);
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(tables[0].samples.size(), 3u);
    ASSERT_EQ(tables[1].samples.size(), 2u);
    EXPECT_EQ(tables[0].samples[2].decodeTime, 2040u);
    EXPECT_EQ(tables[1].samples[0].decodeTime, 96'000u);
    EXPECT_EQ(tables[1].samples[1].decodeTime, 97'024u);
    EXPECT_TRUE(tables[1].samples[1].isSync);
    EXPECT_EQ(nextDecodeTimes, (std::vector<uint64_t>{3040, 98'048}));
    EXPECT_EQ(tables[1].chunks.at(0).offset, 5500u);
    EXPECT_EQ(data->end, 5516u);

    moof[secondTrackId] = 3;
    EXPECT_FALSE(AppendMp4Fragment(moof, 9000, tracks, tables, nextDecodeTimes).has_value());
    EXPECT_EQ(tables[0].samples.size(), 3u);
    EXPECT_EQ(tables[1].samples.size(), 2u);
    EXPECT_EQ(nextDecodeTimes, (std::vector<uint64_t>{3040, 98'048}));
}

}  // namespace
}  // namespace kestrelia
