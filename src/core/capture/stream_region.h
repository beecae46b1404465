#pragma once

#include <cstdint>

#include "core/capture/capture_region.h"

namespace kestrelia {

// A portal stream's size in its own pixels.
struct StreamSize {
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const StreamSize&, const StreamSize&) = default;
};

// Maps region, given in the coordinates in which screen is the monitor
// (the selector's, which under fractional scaling need not be the stream's
// pixels), into the pixels of a stream of that monitor. Edges are mapped
// and rounded each, so regions that share an edge still share it, and the
// whole screen becomes the whole stream. A screen without size leaves the
// region as it is.
CaptureRegion RegionInStream(const CaptureRegion& region, const CaptureRegion& screen,
                             StreamSize stream);

}  // namespace kestrelia
