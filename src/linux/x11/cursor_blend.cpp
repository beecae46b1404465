/*
 * Places a cursor picture in a captured frame and composites it there. CursorImageOrigin turns the
 * pointer and hot spot into a drawing origin, or gives nothing when the hot spot is outside the
 * frame. BlendOver then clips the picture to the canvas and mixes each pixel as the source plus
 * the target times one minus alpha.
 */
#include "linux/x11/cursor_blend.h"

#include <algorithm>

#include "core/capture/pointer_placement.h"

namespace kestrelia {
namespace {

// value / 255, rounded to nearest, exact for every value up to 255 * 255.
constexpr uint32_t DivideBy255(uint32_t value) {
    const uint32_t rounded = value + 128;
    // Example: 255 * 255 = 65025 gives rounded = 65153; 65153 + 254 = 65407, and shifted right by
    // 8 that is 255.
    return (rounded + (rounded >> 8)) >> 8;
}

// Premultiplied colours never exceed alpha; a malformed cursor must still
// not wrap around to dark pixels.
constexpr uint8_t Over(uint32_t sourceChannel, uint32_t target, uint32_t inverseAlpha) {
    return static_cast<uint8_t>(
        std::min<uint32_t>(255, sourceChannel + DivideBy255(target * inverseAlpha)));
}

}  // namespace

std::optional<ScreenPoint> CursorImageOrigin(ScreenPoint pointerInFrame, ScreenPoint hotSpot,
                                             int32_t frameWidth, int32_t frameHeight) {
    const auto hotSpotInFrame =
        PointerHotSpotInFrame(true, pointerInFrame, {0, 0, frameWidth, frameHeight});
    if (!hotSpotInFrame) {
        return std::nullopt;
    }
    return CursorDrawOrigin(*hotSpotInFrame, hotSpot);
}

ScreenRect BlendOver(const BgrxCanvas& canvas, const PremultipliedArgbImage& image,
                     ScreenPoint origin) {
    // Clipped in 64 bits so that origin plus size cannot overflow. An origin of -5,-3 with a 32x32
    // picture on a 1920x1080 canvas gives 0,0 to 27,29, and reading starts at the picture's row 3,
    // column 5.
    const int64_t left = std::max<int64_t>(origin.x, 0);
    const int64_t top = std::max<int64_t>(origin.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{origin.x} + image.width, canvas.width);
    const int64_t bottom = std::min<int64_t>(int64_t{origin.y} + image.height, canvas.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    for (int64_t y = top; y < bottom; ++y) {
        const uint32_t* source = image.pixels + (y - origin.y) * image.width + (left - origin.x);
        uint8_t* target = canvas.pixels + y * canvas.strideBytes + left * 4;
        for (int64_t x = left; x < right; ++x, ++source, target += 4) {
            const uint32_t argb = *source;
            const uint32_t alpha = argb >> 24;
            // A zero pixel is fully transparent and leaves the target as it was.
            if (argb == 0) {
                continue;
            }
            const uint32_t red = (argb >> 16) & 0xff;
            const uint32_t green = (argb >> 8) & 0xff;
            const uint32_t blue = argb & 0xff;
            const uint32_t inverseAlpha = 255 - alpha;
            // The canvas holds blue, green and red in that order; the fourth byte is left
            // unchanged.
            target[0] = Over(blue, target[0], inverseAlpha);
            target[1] = Over(green, target[1], inverseAlpha);
            target[2] = Over(red, target[2], inverseAlpha);
        }
    }
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
            static_cast<int32_t>(bottom)};
}

}  // namespace kestrelia
