#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrelia::test_support {

// A one-track fragmented MP4 laid out as the recorder's muxer writes it
// (ftyp, a moov with mvex, then moof and mdat pairs, data offsets counted
// from each moof), built byte by byte so that each field is known.
struct FixtureSample {
    uint32_t duration = 512;
    uint32_t size = 100;
    int32_t compositionOffset = 0;
    bool isSync = false;
};

struct FixtureFragment {
    std::optional<uint64_t> decodeTime;  // tfdt; without it the run continues
    std::vector<FixtureSample> samples;
};

struct FixtureOptions {
    uint32_t trackId = 1;
    uint32_t movieTimescale = 1000;
    uint32_t mediaTimescale = 15360;
    bool withMvex = true;
    int trackCount = 1;
    // By default only the first track has its trex; with this every one.
    bool trexForEveryTrack = false;
    // Every trak gets the first one's id.
    bool sameTrackIds = false;
    // The ftyp lists this program's writer brand, as the recorder's files do.
    bool writerBrand = false;
};

struct FixtureFile {
    std::vector<uint8_t> bytes;
    uint64_t moovOffset = 0;
    uint64_t moovSize = 0;
    std::vector<uint64_t> moofOffsets;  // one per fragment; mdat follows each
    std::vector<uint64_t> mdatOffsets;
    uint64_t fileSize() const { return bytes.size(); }
};

// Sample number n (from 0, over all fragments) is filled with the byte
// SampleFill(n), so that an index pointing at the wrong place shows.
uint8_t SampleFill(size_t sampleNumber);

FixtureFile BuildFragmentedMp4(const std::vector<FixtureFragment>& fragments,
                               const FixtureOptions& options = {});

// Three fragments of a keyframe and three other frames, 30 fps in 1/15360 s.
std::vector<FixtureFragment> ThreeFragments();

}  // namespace kestrelia::test_support
