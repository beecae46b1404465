#include "core/capture/stream_region.h"

#include <algorithm>
#include <cmath>

namespace kestrelia {

namespace {

// Mapped edges are held within this distance of the stream's corner, so
// that the difference of any two still fits a region's 32-bit side.
constexpr double kMaxMappedEdge = (1 << 30) - 1;

// offset is the difference of two 32-bit coordinates, which need not fit
// in 32 bits itself.
int32_t ScaledEdge(int64_t offset, int32_t from, int32_t to) {
    const double scaled = std::round(static_cast<double>(offset) * static_cast<double>(to) / from);
    return static_cast<int32_t>(std::clamp(scaled, -kMaxMappedEdge, kMaxMappedEdge));
}

}  // namespace

CaptureRegion RegionInStream(const CaptureRegion& region, const CaptureRegion& screen,
                             StreamSize stream) {
    if (screen.width <= 0 || screen.height <= 0 || stream.width <= 0 || stream.height <= 0) {
        return region;
    }
    const int64_t regionRight = int64_t{region.left} + region.width;
    const int64_t regionBottom = int64_t{region.top} + region.height;
    const int32_t left = ScaledEdge(int64_t{region.left} - screen.left, screen.width, stream.width);
    const int32_t top = ScaledEdge(int64_t{region.top} - screen.top, screen.height, stream.height);
    const int32_t right = ScaledEdge(regionRight - screen.left, screen.width, stream.width);
    const int32_t bottom = ScaledEdge(regionBottom - screen.top, screen.height, stream.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace kestrelia
