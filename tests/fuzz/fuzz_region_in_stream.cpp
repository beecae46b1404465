// Regions, screens and streams of any coordinates mapped into stream
// pixels: no edge wraps (the sanitizers), a region with positive sides
// never maps to negative ones, and on a screen as large as its stream at
// the origin a region that fits maps to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/capture/stream_region.h"

namespace {

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    const size_t count = size < 4 ? size : 4;
    std::memcpy(&value, data, count);
    data += count;
    size -= count;
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrelia;
    CaptureRegion region;
    region.left = Take32(data, size);
    region.top = Take32(data, size);
    region.width = Take32(data, size);
    region.height = Take32(data, size);
    CaptureRegion screen;
    screen.left = Take32(data, size);
    screen.top = Take32(data, size);
    screen.width = Take32(data, size);
    screen.height = Take32(data, size);
    const StreamSize stream{Take32(data, size), Take32(data, size)};

    const CaptureRegion mapped = RegionInStream(region, screen, stream);
    if (region.width >= 0 && region.height >= 0 && (mapped.width < 0 || mapped.height < 0)) {
        std::abort();
    }

    // The same region on a screen at the origin that is its stream's size.
    if (stream.width > 0 && stream.height > 0) {
        const CaptureRegion sameScale{0, 0, stream.width, stream.height};
        const CaptureRegion unchanged = RegionInStream(region, sameScale, stream);
        constexpr int64_t kExact = int64_t{1} << 29;
        const auto exact = [&](int64_t value) { return value >= -kExact && value <= kExact; };
        if (exact(region.left) && exact(region.top) && exact(int64_t{region.left} + region.width) &&
            exact(int64_t{region.top} + region.height) && !(unchanged == region)) {
            std::abort();
        }
    }
    return 0;
}
