#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mp4/mp4_sample_table.h"

namespace kestrelia {

// The regular moov for a one-track fragmented file. Everything describing
// the track (tkhd, hdlr, vmhd, dinf, stsd, user data) is carried over from
// initMoov, the whole moov box written before the fragments; mvex and edts
// are dropped; the durations and the sample tables come from table. The
// timeline starts at the first sample. Durations switch to 64-bit fields and
// chunk offsets to co64 when they need to.
// Nothing when initMoov is not such a moov, or when the samples cannot be
// listed (decode times running backwards or leaping past 32 bits).
std::optional<std::vector<uint8_t>> BuildRegularMoov(std::span<const uint8_t> initMoov,
                                                     const Mp4SampleTable& table);

}  // namespace kestrelia
