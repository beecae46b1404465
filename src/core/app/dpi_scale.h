#pragma once

namespace kestrelia {

// Layout numbers are written for 96 DPI, the 100 % display setting.
inline constexpr int kBaseDpi = 96;

// value * numerator / denominator, rounded half away from zero as the
// system's MulDiv rounds, so that our sizes match those Windows computes.
// A zero denominator gives the value unchanged.
int ScaleByRatio(int value, int numerator, int denominator);

// A length in 96-DPI pixels at `dpi`. A DPI that could not be read (0 or
// less) counts as 96, so an unknown display keeps the designed sizes.
int ScaleForDpi(int px96, int dpi);

// The outer size of a window whose 96-DPI outer size is outer96Px, when its
// frame (border, caption, menu bar) takes frame96Px at 96 DPI and
// frameAtDpiPx at `dpi`: the client area is what scales, the frame is
// whatever the system draws at that DPI.
int ScaleOuterForDpi(int outer96Px, int frame96Px, int frameAtDpiPx, int dpi);

}  // namespace kestrelia
