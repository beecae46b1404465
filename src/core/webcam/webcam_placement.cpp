/*
 * Computes where the webcam overlay sits on the screen and where the preview sits inside it.
 * WebcamOverlayAt scales the 96-DPI overlay size, margin and preview rectangle to the given DPI
 * and then picks the corner. WebcamOverlayOrigin calls it at base DPI and keeps only the window's
 * top-left point.
 */
#include "core/webcam/webcam_placement.h"

#include "core/app/dpi_scale.h"

namespace kestrelia {

WebcamOverlayGeometry WebcamOverlayAt(int32_t position, int32_t screenWidth, int32_t screenHeight,
                                      int dpi) {
    const int32_t width = ScaleForDpi(kWebcamOverlayWidth, dpi);
    const int32_t height = ScaleForDpi(kWebcamOverlayHeight, dpi);
    const int32_t margin = ScaleForDpi(kWebcamScreenMargin, dpi);
    const int32_t right = screenWidth - width - margin;
    const int32_t bottom = screenHeight - height - margin;
    // Bottom-right is the default, so unknown position values land there too; with unscaled sizes,
    // a 1920x1080 screen gives 1692, 902.
    ScreenPoint origin{right, bottom};
    switch (static_cast<WebcamPosition>(position)) {
        case WebcamPosition::TopLeft:
            origin = {margin, margin};
            break;
        case WebcamPosition::TopRight:
            origin = {right, margin};
            break;
        case WebcamPosition::BottomLeft:
            origin = {margin, bottom};
            break;
        default:
            break;
    }
    return {
        {origin.x, origin.y, width, height},
        {ScaleForDpi(kWebcamPreviewRect.left, dpi), ScaleForDpi(kWebcamPreviewRect.top, dpi),
         ScaleForDpi(kWebcamPreviewRect.width, dpi), ScaleForDpi(kWebcamPreviewRect.height, dpi)}};
}

ScreenPoint WebcamOverlayOrigin(int32_t position, int32_t screenWidth, int32_t screenHeight) {
    const CaptureRegion window =
        WebcamOverlayAt(position, screenWidth, screenHeight, kBaseDpi).window;
    return {window.left, window.top};
}

}  // namespace kestrelia
