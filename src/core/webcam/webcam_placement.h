#pragma once

#include <cstdint>

#include "core/capture/capture_region.h"

namespace kestrelia {

enum class WebcamPosition : int32_t { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

inline constexpr int32_t kWebcamOverlayWidth = 208;
inline constexpr int32_t kWebcamOverlayHeight = 158;
inline constexpr int32_t kWebcamScreenMargin = 20;
inline constexpr CaptureRegion kWebcamPreviewRect{4, 4, 200, 150};  // inside the overlay
inline constexpr uint32_t kWebcamFrameRgb = 0x141414;

// Top-left corner of the overlay on a screenWidth x screenHeight primary
// screen. The position is the stored signed value: anything other than
// TopLeft, TopRight or BottomLeft is placed like BottomRight.
ScreenPoint WebcamOverlayOrigin(int32_t position, int32_t screenWidth, int32_t screenHeight);

// The overlay on a screen whose pixels are at `dpi`: the sizes above are
// 96-DPI pixels and grow with the DPI, margin and frame included, so that
// the preview keeps its place in the corner at any display scale.
struct WebcamOverlayGeometry {
    CaptureRegion window;   // on the screen
    CaptureRegion preview;  // inside the window's client area
};
WebcamOverlayGeometry WebcamOverlayAt(int32_t position, int32_t screenWidth, int32_t screenHeight,
                                      int dpi);

}  // namespace kestrelia
