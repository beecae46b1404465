#include "capture/stream_region.h"

#include <cmath>

namespace kestrelia {

namespace {

int32_t ScaledEdge(int32_t offset, int32_t from, int32_t to) {
    return static_cast<int32_t>(
        std::lround(static_cast<double>(offset) * static_cast<double>(to) / from));
}

}  // namespace

CaptureRegion RegionInStream(const CaptureRegion& region, const CaptureRegion& screen,
                             StreamSize stream) {
    if (screen.width <= 0 || screen.height <= 0 || stream.width <= 0 || stream.height <= 0) {
        return region;
    }
    const int32_t left = ScaledEdge(region.left - screen.left, screen.width, stream.width);
    const int32_t top = ScaledEdge(region.top - screen.top, screen.height, stream.height);
    const int32_t right =
        ScaledEdge(region.left + region.width - screen.left, screen.width, stream.width);
    const int32_t bottom =
        ScaledEdge(region.top + region.height - screen.top, screen.height, stream.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace kestrelia
