#pragma once

#include <cstdint>
#include <optional>

#include "core/capture/capture_region.h"

namespace kestrelia {

// A BGRX picture that a cursor can be drawn into, rows top-down.
struct BgrxCanvas {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t strideBytes = 0;
};

// A cursor picture: one 32-bit premultiplied ARGB value a pixel (alpha in the
// top byte), rows top-down and packed.
struct PremultipliedArgbImage {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Where the top-left corner of the cursor picture goes in a frame of
// frameWidth x frameHeight, or nothing when the hot spot - the pointer
// itself - is not inside the frame. A cursor whose hot spot is in the frame
// is drawn even where its picture reaches past the frame's edges.
std::optional<ScreenPoint> CursorImageOrigin(ScreenPoint pointerInFrame, ScreenPoint hotSpot,
                                             int32_t frameWidth, int32_t frameHeight);

// Composites image over canvas ("over" with premultiplied alpha) with the
// image's top-left corner at origin, dropping whatever falls outside the
// canvas. Returns the part of the canvas that was written; empty when none.
ScreenRect BlendOver(const BgrxCanvas& canvas, const PremultipliedArgbImage& image,
                     ScreenPoint origin);

}  // namespace kestrelia
