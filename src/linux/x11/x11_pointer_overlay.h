#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/capture/capture_region.h"
#include "linux/x11/cursor_blend.h"

namespace kestrelia {

// Draws the pointer into grabbed frames as the screen shows it. The cursor
// picture is asked for again only when the server reports that the cursor
// changed (XFixes cursor notifications); the position is read every frame.
//
// A cursor that a client hid with XFixesHideCursor is still drawn: the
// protocol offers no way to ask whether the cursor is hidden, nor sends a
// notification for it. Toolkits that hide the pointer by showing an empty
// cursor are handled, since nothing of an empty cursor is drawn.
class X11PointerOverlay {
  public:
    // Null when the server has no XFixes: frames then come without pointer.
    static std::unique_ptr<X11PointerOverlay> Create(Display* display, Window root);

    X11PointerOverlay(Display* display, Window root, int fixesEventBase);

    // Takes note of a cursor change; false for events of any other kind.
    bool handleEvent(const XEvent& event);

    // Draws the cursor into canvas, which shows region of the screen, if the
    // pointer is inside region. Returns the part of canvas that was drawn on.
    ScreenRect drawInto(const BgrxCanvas& canvas, const CaptureRegion& region);

  private:
    void fetchCursorImage();

    Display* display_;
    Window root_;
    int cursorNotifyEventType_;
    bool cursorChanged_ = true;
    unsigned long cursorSerial_ = 0;
    std::vector<uint32_t> cursorPixels_;
    PremultipliedArgbImage cursorImage_;
    ScreenPoint hotSpot_;
    bool cursorHasPixels_ = false;
};

}  // namespace kestrelia
