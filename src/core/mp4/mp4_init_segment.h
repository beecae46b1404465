#pragma once

#include <cstdint>
#include <vector>

#include "mp4/h264_annex_b.h"

namespace kestrelia {

// What the header of a fragmented file says about one track; the samples
// themselves are all in the fragments.
struct Mp4TrackHeader {
    uint32_t trackId = 1;
    uint32_t timescale = 0;
    uint32_t handlerType = 0;      // Mp4Type("vide"), later "soun"
    uint32_t mediaHeaderType = 0;  // Mp4Type("vmhd") or "smhd"
    int32_t width = 0;             // pixels; 0 for sound
    int32_t height = 0;
    std::vector<uint8_t> sampleEntry;  // the whole stsd entry box
};

// The avc1 sample entry for 8-bit 4:2:0 H.264 with square pixels, tagged
// BT.709 limited range (what the encoders are set to).
std::vector<uint8_t> AvcSampleEntry(int32_t width, int32_t height, const H264ParameterSets& sets);

// ftyp, then a moov whose tracks have empty sample tables and an mvex
// announcing that fragments follow.
std::vector<uint8_t> BuildFragmentedInitSegment(const std::vector<Mp4TrackHeader>& tracks);

}  // namespace kestrelia
