/*
 * Reads frame pixels by top-left coordinates and compares a whole frame against an expected-colour
 * function.
 */
#include "gdi_frame_check.h"

#include <cstring>
#include <iomanip>

namespace kestrelia::test_support {

uint32_t FramePixel(const FrameView& frame, int32_t x, int32_t y) {
    // Bottom-up frames store the last row first: with a height of 48, y 0 reads memory row 47.
    const int32_t rowInMemory = frame.rowOrder == RowOrder::TopDown ? y : frame.height - 1 - y;
    uint32_t pixel = 0;
    std::memcpy(&pixel,
                frame.pixels + static_cast<size_t>(rowInMemory) * frame.strideBytes +
                    static_cast<size_t>(x) * 4,
                sizeof(pixel));
    // Keeps only the low 24 bits, 0x00RRGGBB, so the unused top byte never causes a mismatch.
    return pixel & 0x00ffffffu;
}

::testing::AssertionResult FrameMatches(const FrameView& frame, const ExpectedColour& expected) {
    int64_t differences = 0;
    ::testing::Message first;
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint32_t actual = FramePixel(frame, x, y);
            const uint32_t wanted = expected(x, y);
            // The post-increment counts every difference but records only the first one.
            if (actual != wanted && differences++ == 0) {
                first << "first at (" << x << ", " << y << "): " << std::hex << std::setfill('0')
                      << std::setw(6) << actual << " instead of " << std::setw(6) << wanted;
            }
        }
    }
    if (differences == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << differences << " of " << int64_t{frame.width} * frame.height << " pixels differ, "
           << first;
}

}  // namespace kestrelia::test_support
