#pragma once

#include <cstdint>
#include <vector>

namespace kestrelia {

// A track's samples as a regular moov lists them, gathered from fragments.
struct Mp4Sample {
    uint64_t decodeTime = 0;  // media timescale
    uint32_t duration = 0;    // as the fragment stated; only the last one is kept as is
    uint32_t size = 0;
    int32_t compositionOffset = 0;
    bool isSync = false;
};

// Samples stored back to back in the file: one per track run.
struct Mp4Chunk {
    uint64_t offset = 0;
    uint32_t sampleCount = 0;
    uint32_t sampleDescriptionIndex = 1;
};

struct Mp4SampleTable {
    std::vector<Mp4Sample> samples;
    std::vector<Mp4Chunk> chunks;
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
