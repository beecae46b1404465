#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kestrelia {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Also right for shared-memory images: their destroy hook frees the header
// only, never the segment behind data.
struct XImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using XImageHandle = std::unique_ptr<XImage, XImageDestroyer>;

struct XFreeDeleter {
    void operator()(void* memory) const { XFree(memory); }
};
using CursorImageHandle = std::unique_ptr<XFixesCursorImage, XFreeDeleter>;

// The display named displayName, or $DISPLAY when it is empty; null when it
// cannot be opened.
DisplayHandle OpenDisplay(const std::string& displayName);

// The size of a window (the root, mostly) in pixels; nullopt when the server
// cannot say.
std::optional<std::pair<int32_t, int32_t>> WindowSize(Display* display, Window window);

}  // namespace kestrelia
