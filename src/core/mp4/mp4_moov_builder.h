#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/mp4/mp4_sample_table.h"

namespace kestrelia {

// The regular moov for a fragmented file of one or two tracks, tables
// holding each track's samples in the order of their traks. Everything
// describing a track (tkhd, hdlr, vmhd or smhd, dinf, stsd, user data) is
// carried over from initMoov, the whole moov box written before the
// fragments; mvex and edts are dropped; the durations and the sample tables
// come from the tables. The timeline starts at the first sample; with two
// tracks at the earlier one's, the other waiting behind an empty edit. A
// one-entry edit list of initMoov that skips the start of the media (a sound
// encoder's priming) is kept. The sound track has no sync sample table.
// Durations switch to 64-bit fields and chunk offsets to co64 when they need
// to. Nothing when initMoov is not such a moov, or when the samples cannot
// be listed (decode times running backwards or leaping past 32 bits).
std::optional<std::vector<uint8_t>> BuildRegularMoov(std::span<const uint8_t> initMoov,
                                                     std::span<const Mp4SampleTable> tables);

// The same for a one-track file.
std::optional<std::vector<uint8_t>> BuildRegularMoov(std::span<const uint8_t> initMoov,
                                                     const Mp4SampleTable& table);

}  // namespace kestrelia
