/*
 * Turns an endpoint's interleaved packet bytes into 16-bit samples appended to a vector, keeping
 * each frame's leading channels; floats are rounded through FloatToPcm16.
 */
#include "win32/audio/pcm_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrelia {
namespace {

int16_t FloatToPcm16(float sample) {
    if (!(sample == sample)) {
        return 0;  // NaN
    }
    // Full scale maps to 32767 both ways, so -1.0 gives -32767, never -32768; 0.5 gives 16383.5,
    // rounded away from zero to 16384.
    const float scaled = std::clamp(sample, -1.0F, 1.0F) * 32767.0F;
    return static_cast<int16_t>(std::lround(scaled));
}

}  // namespace

void AppendPcm16(const uint8_t* source, size_t frameCount, PcmSampleKind kind,
                 int32_t sourceChannels, int32_t outputChannels, std::vector<int16_t>& out) {
    // More output channels than source channels would read beyond each frame, so nothing is
    // appended.
    if (sourceChannels <= 0 || outputChannels <= 0 || outputChannels > sourceChannels) {
        return;
    }
    const size_t sampleBytes = kind == PcmSampleKind::Int16 ? 2 : 4;
    out.reserve(out.size() + frameCount * static_cast<size_t>(outputChannels));
    for (size_t frame = 0; frame < frameCount; ++frame) {
        // Frames are sourceChannels samples wide: stereo Float32 is 8 bytes a frame, so frame 3
        // starts 24 bytes in.
        const uint8_t* first = source + frame * static_cast<size_t>(sourceChannels) * sampleBytes;
        for (int32_t channel = 0; channel < outputChannels; ++channel) {
            // memcpy: the endpoint's buffer need not be aligned for the type.
            if (kind == PcmSampleKind::Int16) {
                int16_t sample = 0;
                std::memcpy(&sample, first + static_cast<size_t>(channel) * 2, 2);
                out.push_back(sample);
            } else {
                float sample = 0;
                std::memcpy(&sample, first + static_cast<size_t>(channel) * 4, 4);
                out.push_back(FloatToPcm16(sample));
            }
        }
    }
}

}  // namespace kestrelia
