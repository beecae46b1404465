#include "webcam/webcam_placement.h"

namespace kestrelia {

ScreenPoint WebcamOverlayOrigin(int32_t position, int32_t screenWidth, int32_t screenHeight) {
    const int32_t left = kWebcamScreenMargin;
    const int32_t top = kWebcamScreenMargin;
    const int32_t right = screenWidth - kWebcamOverlayWidth - kWebcamScreenMargin;
    const int32_t bottom = screenHeight - kWebcamOverlayHeight - kWebcamScreenMargin;
    switch (static_cast<WebcamPosition>(position)) {
        case WebcamPosition::TopLeft:
            return {left, top};
        case WebcamPosition::TopRight:
            return {right, top};
        case WebcamPosition::BottomLeft:
            return {left, bottom};
        default:
            return {right, bottom};
    }
}

}  // namespace kestrelia
