#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/mp4/mp4_sample_table.h"

namespace kestrelia {

// File offsets [begin, end) of a fragment's sample data.
struct Mp4ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// What the fragments of one file may still add to its tables. A fragment
// that would go beyond it is refused as the moment its run is read, before
// its samples are kept, and takes nothing from it.
struct Mp4FragmentBudget {
    std::vector<uint64_t> samplesLeft;  // one per track
    uint64_t sampleBytesLeft = UINT64_MAX;
};

// Appends the samples of one movie fragment to the tables, one per track:
// each traf goes to the table of the track its tfhd names, and one naming
// none of them makes the fragment malformed. nextDecodeTimes are kept per
// track as nextDecodeTime below. With a budget, one entry per track, what
// the fragment adds is taken from it.
std::optional<Mp4ByteRange> AppendMp4Fragment(std::span<const uint8_t> moof, uint64_t moofOffset,
                                              std::span<const Mp4TrackDefaults> tracks,
                                              std::span<Mp4SampleTable> tables,
                                              std::span<uint64_t> nextDecodeTimes,
                                              Mp4FragmentBudget* budget = nullptr);

// Appends the samples of one movie fragment to table. moof is the whole box,
// found at moofOffset in the file, since data offsets count from there.
// nextDecodeTime is where the previous fragment ended, for a fragment without
// a decode time of its own; it is advanced. Returns where the fragment's
// sample data lies (the moof's end when it has none), or nothing (and leaves
// table alone) when the fragment is malformed or belongs to another track.
// Malformed includes runs whose data does not follow the moof and each other,
// empty samples or samples of 2 GiB and more, and more than 2^20 samples.
std::optional<Mp4ByteRange> AppendMp4Fragment(std::span<const uint8_t> moof, uint64_t moofOffset,
                                              const Mp4TrackDefaults& defaults,
                                              Mp4SampleTable& table, uint64_t& nextDecodeTime);

}  // namespace kestrelia
