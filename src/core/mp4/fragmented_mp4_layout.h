#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mp4/byte_source.h"
#include "mp4/mp4_sample_table.h"

namespace kestrelia {

// Where things are in a fragmented MP4 of one or two tracks as the muxer
// left it: ftyp, a moov with mvex, then moof and mdat pairs.
struct FragmentedMp4Layout {
    uint64_t initMoovOffset = 0;
    std::vector<uint8_t> initMoov;  // the whole box
    // The file up to the end of its last complete box or fragment; a tail
    // torn by a full disk or a crash is worth nothing.
    uint64_t usableLength = 0;
    // The samples of the complete fragments, one table per track in the
    // moov's order.
    std::vector<Mp4SampleTable> tracks;
};

// Reads the layout of file. Nothing when it is not a fragmented MP4 this
// program can finish (including one finished already).
std::optional<FragmentedMp4Layout> ReadFragmentedMp4Layout(ByteSource& file);

}  // namespace kestrelia
