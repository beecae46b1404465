#pragma once

#include <cstdint>

namespace kestrelia {

enum class RowOrder : uint8_t {
    TopDown,   // first row in memory is the top of the picture
    BottomUp,  // first row in memory is the bottom (a DIB with positive height)
};

// A grabbed frame: width x height pixels of 32 bits, bytes blue, green, red
// and one unused byte, rows strideBytes apart. The grabber owns the memory;
// the view stays valid until its next grab or until it is closed.
struct FrameView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t strideBytes = 0;
    RowOrder rowOrder = RowOrder::TopDown;
};

}  // namespace kestrelia
