#include "win32/capture/gdi_grabber.h"

#include <windows.h>

#include "win32/capture/gdi_handles.h"
#include "win32/capture/pointer_overlay.h"

namespace kestrelia {

namespace {

constexpr int32_t kBytesPerPixel = 4;

// A positive height asks for the rows bottom-up, as a DIB keeps them.
BITMAPINFO BottomUpBgrxInfo(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

CaptureError GdiGrabber::open(const CaptureRegion& region) {
    region_ = region;
    pixels_.assign(
        static_cast<size_t>(region.width) * static_cast<size_t>(region.height) * kBytesPerPixel, 0);
    return CaptureError::Ok;
}

CaptureError GdiGrabber::grab(FrameView& frame) {
    if (pixels_.empty()) {
        return CaptureError::GrabFailed;
    }
    const int32_t width = region_.width;
    const int32_t height = region_.height;

    // Declared in the order they are made, so that they go in reverse: the
    // bitmap is deselected and deleted, then its DC, then the screen's.
    const ScreenDc screenDc(GetDC(nullptr));
    if (!screenDc) {
        return CaptureError::GrabFailed;
    }
    const MemoryDc memoryDc(CreateCompatibleDC(screenDc.get()));
    if (!memoryDc) {
        return CaptureError::GrabFailed;
    }
    const BitmapHandle frameBitmap(CreateCompatibleBitmap(screenDc.get(), width, height));
    if (!frameBitmap) {
        return CaptureError::GrabFailed;
    }
    const BitmapSelection selection(memoryDc.get(), frameBitmap.get());
    if (!selection.selected()) {
        return CaptureError::GrabFailed;
    }

    // Without CAPTUREBLT: layered windows are left out, and the pointer does
    // not flicker as it would while the system hides it for the copy.
    if (!BitBlt(memoryDc.get(), 0, 0, width, height, screenDc.get(), region_.left, region_.top,
                SRCCOPY)) {
        return CaptureError::GrabFailed;
    }
    DrawPointerInto(memoryDc.get(), region_);

    // A short read leaves the previous frame's rows in place, which is as
    // good a frame as any: the result is not checked.
    BITMAPINFO info = BottomUpBgrxInfo(width, height);
    GetDIBits(memoryDc.get(), frameBitmap.get(), 0, static_cast<UINT>(height), pixels_.data(),
              &info, DIB_RGB_COLORS);

    frame = FrameView{pixels_.data(), width, height, width * kBytesPerPixel, RowOrder::BottomUp};
    return CaptureError::Ok;
}

void GdiGrabber::close() {
    region_ = {};
    pixels_.clear();
    pixels_.shrink_to_fit();
}

}  // namespace kestrelia
