// Crops of a small frame by any region whose sides are small enough to
// hold, wherever it lies: every pixel of the crop is the source's pixel at
// that place, red and blue swapped for an RGB stream, or black off the
// source. The sanitizers catch edges that wrap or reads past the source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/capture/newest_frame.h"

namespace {

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    const size_t count = size < 4 ? size : 4;
    std::memcpy(&value, data, count);
    data += count;
    size -= count;
    return static_cast<int32_t>(value);
}

uint8_t Take8(const uint8_t*& data, size_t& size) {
    if (size == 0) {
        return 0;
    }
    --size;
    return *data++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrelia;
    const int32_t sourceWidth = Take8(data, size) % 24;
    const int32_t sourceHeight = Take8(data, size) % 24;
    const int32_t padding = Take8(data, size) % 3;
    const PixelOrder order = Take8(data, size) % 2 == 0 ? PixelOrder::Bgrx : PixelOrder::Rgbx;
    CaptureRegion region;
    region.left = Take32(data, size);
    region.top = Take32(data, size);
    region.width = 1 + Take8(data, size) % 32;
    region.height = 1 + Take8(data, size) % 32;
    // Regions near the source are the interesting ones; the low bits of a
    // third byte pull the corner in.
    if (const uint8_t near = Take8(data, size); near & 1) {
        region.left = region.left % 40;
        region.top = region.top % 40;
    }

    const int32_t sourceStride = (sourceWidth + padding) * 4;
    std::vector<uint8_t> source(static_cast<size_t>(sourceStride) * sourceHeight);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const int32_t targetStride = region.width * 4 + 4;
    std::vector<uint8_t> target(static_cast<size_t>(targetStride) * region.height, 0xAB);
    const FrameView view{source.data(), sourceWidth, sourceHeight, sourceStride, RowOrder::TopDown};
    CropFrame(view, order, region, target.data(), targetStride);

    for (int32_t row = 0; row < region.height; ++row) {
        for (int32_t column = 0; column < region.width; ++column) {
            const int64_t x = int64_t{region.left} + column;
            const int64_t y = int64_t{region.top} + row;
            uint8_t expected[4] = {0, 0, 0, 0};
            if (x >= 0 && x < sourceWidth && y >= 0 && y < sourceHeight) {
                const uint8_t* in = source.data() + y * sourceStride + x * 4;
                std::memcpy(expected, in, 4);
                if (order == PixelOrder::Rgbx) {
                    std::swap(expected[0], expected[2]);
                }
            }
            const uint8_t* out =
                target.data() + static_cast<size_t>(row) * targetStride + column * 4;
            if (std::memcmp(out, expected, 4) != 0) {
                std::abort();
            }
        }
    }
    return 0;
}
