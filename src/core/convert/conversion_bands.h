#pragma once

#include <cstdint>

namespace kestrelia {

// How many bands a frame of this size has its colours converted in at once,
// on a machine with this many processors: one up to about 2.5 million
// pixels (1920x1080 takes about 1.5 ms, and a helper thread would only add a
// wake-up that a busy processor can delay), more for larger frames, never
// more than the processors or four.
int32_t ConversionBandsFor(int32_t width, int32_t height, uint32_t processors);

}  // namespace kestrelia
