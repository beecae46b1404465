#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/mp4/h264_annex_b.h"

namespace kestrelia {

// The compatible brand in the ftyp of every file this program writes, by
// which recovery tells its own recordings from other programs' files.
inline constexpr char kWriterBrand[] = "kstr";

// What the header of a fragmented file says about one track; the samples
// themselves are all in the fragments.
struct Mp4TrackHeader {
    uint32_t trackId = 1;
    uint32_t timescale = 0;
    uint32_t handlerType = 0;      // Mp4Type("vide") or Mp4Type("soun")
    uint32_t mediaHeaderType = 0;  // Mp4Type("vmhd") or "smhd"
    int32_t width = 0;             // pixels; 0 for sound
    int32_t height = 0;
    std::vector<uint8_t> sampleEntry;  // the whole stsd entry box
    // Media ticks at the start that are not played (a sound encoder's
    // priming), said by a one-entry edit list; none when 0.
    uint32_t editMediaTime = 0;
};

// The avc1 sample entry for 8-bit 4:2:0 H.264 with square pixels, tagged
// BT.709 limited range (what the encoders are set to).
std::vector<uint8_t> AvcSampleEntry(int32_t width, int32_t height, const H264ParameterSets& sets);

// The mp4a sample entry for AAC at sampleRate with channelCount channels,
// its esds carrying the encoder's AudioSpecificConfig.
std::vector<uint8_t> AacSampleEntry(int32_t channelCount, uint32_t sampleRate,
                                    std::span<const uint8_t> audioSpecificConfig,
                                    uint32_t averageBitrate);

// ftyp, then a moov whose tracks have empty sample tables and an mvex
// announcing that fragments follow.
std::vector<uint8_t> BuildFragmentedInitSegment(const std::vector<Mp4TrackHeader>& tracks);

}  // namespace kestrelia
