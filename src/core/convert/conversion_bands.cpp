/*
 * Picks how many bands a frame's colour conversion is split into: one per 2.5 million pixels or
 * part of them, at least one, capped by the processors and by four.
 */
#include "core/convert/conversion_bands.h"

#include <algorithm>

namespace kestrelia {
namespace {

constexpr int64_t kPixelsPerBand = 2'500'000;
constexpr int32_t kMostBands = 4;

}  // namespace

int32_t ConversionBandsFor(int32_t width, int32_t height, uint32_t processors) {
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    // Rounds up: 1920x1080 is 2,073,600 pixels, one band; 3840x2160 is 8,294,400, four.
    const int64_t wanted = (pixels + kPixelsPerBand - 1) / kPixelsPerBand;
    const int64_t most = std::clamp<int64_t>(processors, 1, kMostBands);
    return static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, most));
}

}  // namespace kestrelia
