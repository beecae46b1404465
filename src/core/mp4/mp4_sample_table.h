#pragma once

#include <cstdint>
#include <vector>

namespace kestrelia {

// A track's samples as a regular moov lists them, gathered from fragments.
// Kept in 16 bytes, since recovery may hold millions: each lasts until the
// next one's decode time, so only the last one's stated duration is kept,
// in its table.
struct Mp4Sample {
    uint64_t decodeTime = 0;  // media timescale
    int32_t compositionOffset = 0;
    uint32_t size : 31 = 0;  // a larger sample is damage
    uint32_t isSync : 1 = 0;
};
static_assert(sizeof(Mp4Sample) == 16);

inline constexpr uint32_t kMaxMp4SampleBytes = (uint32_t{1} << 31) - 1;

// Samples stored back to back in the file: one per track run.
struct Mp4Chunk {
    uint64_t offset = 0;
    uint32_t sampleCount = 0;
    uint32_t sampleDescriptionIndex = 1;
};

struct Mp4SampleTable {
    std::vector<Mp4Sample> samples;
    std::vector<Mp4Chunk> chunks;
    uint32_t lastDuration = 0;  // of the last sample, as its fragment stated
};

// Per-sample values a fragment may leave out: the track's trex box.
struct Mp4TrackDefaults {
    uint32_t trackId = 0;
    uint32_t sampleDescriptionIndex = 1;
    uint32_t sampleDuration = 0;
    uint32_t sampleSize = 0;
    uint32_t sampleFlags = 0;
};

}  // namespace kestrelia
