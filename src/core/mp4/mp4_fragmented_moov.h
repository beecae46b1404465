#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "mp4/mp4_sample_table.h"

namespace kestrelia {

// What the initial moov of a one-track fragmented file says about timing
// and about the values its fragments leave out.
struct Mp4FragmentedMoovInfo {
    uint32_t movieTimescale = 0;
    uint32_t mediaTimescale = 0;
    Mp4TrackDefaults fragmentDefaults;
};

// Nothing unless moov (the whole box) has exactly one track, an mvex with
// that track's trex, and nonzero timescales: a file already finished has no
// mvex and is left alone.
std::optional<Mp4FragmentedMoovInfo> ReadFragmentedMoov(std::span<const uint8_t> moov);

}  // namespace kestrelia
