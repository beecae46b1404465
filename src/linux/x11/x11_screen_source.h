#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "linux/x11/pixel_layout.h"

namespace kestrelia {

// Fetches rectangles of the screen into memory that it keeps for its whole
// life, so that grabbing a frame allocates nothing. The pixels stay in the
// server's layout; they may be written to (the pointer is drawn into them)
// until the next fetch.
class ScreenPixelSource {
  public:
    virtual ~ScreenPixelSource() = default;

    virtual const PixelLayout& layout() const = 0;

    // Copies the screen's rectangle at left, top, of at most the size that
    // the source was made for. False when the server refuses, for example
    // because the rectangle no longer lies on a screen that just shrank.
    virtual bool fetch(int32_t left, int32_t top, int32_t width, int32_t height) = 0;

    // The pixels of the last fetch, rows top-down and strideBytes apart.
    virtual uint8_t* pixels() = 0;
    virtual int32_t strideBytes() const = 0;
};

// A source that lets the server write straight into a shared-memory segment
// (MIT-SHM). Null when the server has no MIT-SHM, cannot map the segment
// (a remote server) or the system has no shared memory to give. The segment
// is marked for removal as soon as the server has attached it, so that it
// vanishes with the process however that ends.
std::unique_ptr<ScreenPixelSource> CreateSharedMemorySource(Display* display, int screen,
                                                            int32_t maxWidth, int32_t maxHeight);

// A source that reads the pixels out of GetImage replies, for servers that
// cannot share memory. Null when the screen's pixel format is unknown.
std::unique_ptr<ScreenPixelSource> CreateGetImageSource(Display* display, int screen,
                                                        int32_t maxWidth, int32_t maxHeight);

}  // namespace kestrelia
