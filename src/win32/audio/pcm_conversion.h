#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrelia {

// How an endpoint's shared-mode frames are laid out.
enum class PcmSampleKind : uint8_t { Int16, Float32 };

// Appends frameCount frames of source (sourceChannels interleaved samples
// each) to out as 16-bit samples of the first outputChannels channels:
// an endpoint with more channels than a recording keeps gives its front
// pair. Floats beyond full scale are clipped, not wrapped.
void AppendPcm16(const uint8_t* source, size_t frameCount, PcmSampleKind kind,
                 int32_t sourceChannels, int32_t outputChannels, std::vector<int16_t>& out);

}  // namespace kestrelia
