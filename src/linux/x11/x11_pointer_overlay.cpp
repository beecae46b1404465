#include "linux/x11/x11_pointer_overlay.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "core/capture/pointer_placement.h"
#include "linux/x11/x11_handles.h"

namespace kestrelia {

std::unique_ptr<X11PointerOverlay> X11PointerOverlay::Create(Display* display, Window root) {
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(display, &eventBase, &errorBase) == False) {
        return nullptr;
    }
    // The server speaks the version the client announces; cursor images and
    // notifications came with version 1.
    int major = 0;
    int minor = 0;
    if (XFixesQueryVersion(display, &major, &minor) == 0 || major < 1) {
        return nullptr;
    }
    XFixesSelectCursorInput(display, root, XFixesDisplayCursorNotifyMask);
    return std::make_unique<X11PointerOverlay>(display, root, eventBase);
}

X11PointerOverlay::X11PointerOverlay(Display* display, Window root, int fixesEventBase)
    : display_(display), root_(root), cursorNotifyEventType_(fixesEventBase + XFixesCursorNotify) {}

bool X11PointerOverlay::handleEvent(const XEvent& event) {
    if (event.type != cursorNotifyEventType_) {
        return false;
    }
    const auto& notify = reinterpret_cast<const XFixesCursorNotifyEvent&>(event);
    if (notify.cursor_serial != cursorSerial_) {
        cursorChanged_ = true;
    }
    return true;
}

ScreenRect X11PointerOverlay::drawInto(const BgrxCanvas& canvas, const CaptureRegion& region) {
    Window rootOfPointer = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    // False when the pointer is on another screen of the display.
    if (XQueryPointer(display_, root_, &rootOfPointer, &child, &rootX, &rootY, &windowX, &windowY,
                      &buttons) == False) {
        return {};
    }
    if (cursorChanged_) {
        fetchCursorImage();
    }
    if (!cursorHasPixels_) {
        return {};
    }
    // In 64 bits, through the shared rule: a region far off the screen is
    // more than 32 bits away from the pointer.
    const auto pointerInFrame = PointerHotSpotInFrame(true, {rootX, rootY}, region);
    if (!pointerInFrame) {
        return {};
    }
    const auto origin = CursorImageOrigin(*pointerInFrame, hotSpot_, canvas.width, canvas.height);
    if (!origin) {
        return {};
    }
    return BlendOver(canvas, cursorImage_, *origin);
}

void X11PointerOverlay::fetchCursorImage() {
    cursorChanged_ = false;
    cursorHasPixels_ = false;
    const CursorImageHandle image(XFixesGetCursorImage(display_));
    if (!image) {
        return;
    }
    cursorSerial_ = image->cursor_serial;
    // XFixes hands out one unsigned long a pixel, 64 bits on LP64 systems,
    // with the ARGB value in the low 32 bits.
    const size_t count = size_t(image->width) * size_t(image->height);
    cursorPixels_.resize(count);
    std::transform(image->pixels, image->pixels + count, cursorPixels_.begin(),
                   [](unsigned long pixel) { return static_cast<uint32_t>(pixel); });
    cursorImage_ = {cursorPixels_.data(), image->width, image->height};
    hotSpot_ = {image->xhot, image->yhot};
    cursorHasPixels_ = std::any_of(cursorPixels_.begin(), cursorPixels_.end(),
                                   [](uint32_t pixel) { return pixel != 0; });
}

}  // namespace kestrelia
