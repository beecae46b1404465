/*
 * Scales 96-DPI lengths in 64-bit integers, so value * numerator cannot overflow int.
 */
#include "core/app/dpi_scale.h"

#include <cstdint>

namespace kestrelia {

int ScaleByRatio(int value, int numerator, int denominator) {
    if (denominator == 0) {
        return value;
    }
    int64_t product = static_cast<int64_t>(value) * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const int64_t half = divisor / 2;
    // 15 / 2 rounds to 8 and -15 / 2 to -8.
    const int64_t rounded = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    return static_cast<int>(rounded);
}

int ScaleForDpi(int px96, int dpi) {
    return dpi > 0 ? ScaleByRatio(px96, dpi, kBaseDpi) : px96;
}

int ScaleOuterForDpi(int outer96Px, int frame96Px, int frameAtDpiPx, int dpi) {
    // Outer 520 with frame 20 at 96 and 30 at 144 DPI: 500 * 144 / 96 + 30 = 780.
    return ScaleForDpi(outer96Px - frame96Px, dpi) + frameAtDpiPx;
}

}  // namespace kestrelia
