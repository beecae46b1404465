#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/mp4/mp4_sample_table.h"

namespace kestrelia {

// The recorder writes at most a picture and a sound track; more is damage.
inline constexpr size_t kMaxFragmentedTracks = 2;

// What the initial moov says about one track of a fragmented file.
struct Mp4FragmentedTrackInfo {
    uint32_t mediaTimescale = 0;
    uint32_t handlerType = 0;  // Mp4Type("vide"), Mp4Type("soun"), ...
    // Where the presentation starts in the media, from a one-entry edit
    // list: the encoder's priming samples of a sound track. 0 without one.
    uint64_t editMediaTime = 0;
    Mp4TrackDefaults fragmentDefaults;
};

// What the initial moov of a fragmented file says about timing and about the
// values its fragments leave out, with one entry per trak in their order.
struct Mp4FragmentedMoovInfo {
    uint32_t movieTimescale = 0;
    std::vector<Mp4FragmentedTrackInfo> tracks;
};

// Nothing unless moov (the whole box) has one or two tracks with distinct
// ids, an mvex with each track's trex, and nonzero timescales: a file
// already finished has no mvex and is left alone.
std::optional<Mp4FragmentedMoovInfo> ReadFragmentedMoov(std::span<const uint8_t> moov);

}  // namespace kestrelia
