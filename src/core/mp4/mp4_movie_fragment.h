#pragma once

#include <cstdint>
#include <vector>

namespace kestrelia {

struct Mp4FragmentSample {
    uint32_t duration = 0;
    uint32_t size = 0;
    int32_t compositionOffset = 0;
    bool isSync = false;
};

// One track's samples within a fragment, stored back to back.
struct Mp4TrackRun {
    uint32_t trackId = 1;
    uint64_t baseDecodeTime = 0;
    std::vector<Mp4FragmentSample> samples;
};

// A moof numbered sequenceNumber followed by the header of the mdat that
// holds the runs' data in their order: write these bytes, then the data.
// Data offsets count from the moof, so the fragment can go anywhere.
std::vector<uint8_t> BuildMovieFragmentHeader(uint32_t sequenceNumber,
                                              const std::vector<Mp4TrackRun>& runs);

}  // namespace kestrelia
