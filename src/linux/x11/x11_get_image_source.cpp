// Xlib's XGetImage allocates a new image for every call and XGetSubImage
// then copies it pixel by pixel; a recorder calls it 30 times a second. This
// source sends the same GetImage request through Xlib's protocol interface
// and reads the reply into memory allocated once.
#include <vector>

#include "linux/x11/x11_handles.h"
#include "linux/x11/x11_screen_source.h"

// Last: it defines min and max as macros, which break standard headers.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace kestrelia {
namespace {

// Bits per pixel and row padding of the server's ZPixmap format for one depth; zeros mean no
// format was found.
struct ZPixmapFormat {
    int bitsPerPixel = 0;
    int scanlinePadBits = 0;
};

// Searches the server's pixmap format list for the depth. An empty list, or no entry of that
// depth, gives zeros, which CreateGetImageSource rejects.
ZPixmapFormat FormatOfDepth(Display* display, int depth) {
    int count = 0;
    std::unique_ptr<XPixmapFormatValues, XFreeDeleter> formats(XListPixmapFormats(display, &count));
    for (int i = 0; formats && i < count; ++i) {
        if (formats.get()[i].depth == depth) {
            return {formats.get()[i].bits_per_pixel, formats.get()[i].scanline_pad};
        }
    }
    return {};
}

// The macros of Xlibint.h expect the connection to be called dpy.
bool ReadGetImageReply(Display* dpy, Drawable drawable, int32_t left, int32_t top, int32_t width,
                       int32_t height, uint8_t* target, size_t expectedBytes) {
    // Holds the connection's lock so that no other thread's request lands between this request and
    // the reading of its reply.
    LockDisplay(dpy);
    xGetImageReq* request = nullptr;
    GetReq(GetImage, request);
    request->drawable = drawable;
    request->x = static_cast<INT16>(left);
    request->y = static_cast<INT16>(top);
    request->width = static_cast<CARD16>(width);
    request->height = static_cast<CARD16>(height);
    // All planes, so every bit of each pixel is returned.
    request->planeMask = ~CARD32{0};
    request->format = ZPixmap;
    xGetImageReply reply;
    // Reads only the fixed reply header; the pixel data that follows stays on the connection for
    // the next step.
    bool received = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse) != 0;
    if (received) {
        // reply.length counts 4-byte units. When that size differs from what was expected, the
        // data is read away instead of into target, which keeps the connection in step for later
        // replies.
        received = size_t{reply.length} * 4 == expectedBytes;
        if (received) {
            _XReadPad(dpy, reinterpret_cast<char*>(target), static_cast<long>(expectedBytes));
        } else {
            _XEatDataWords(dpy, reply.length);
        }
    }
    UnlockDisplay(dpy);
    // Runs the display's after-request hook, if one is set, once the lock is released.
    SyncHandle();
    return received;
}

class GetImageSource final : public ScreenPixelSource {
  public:
    GetImageSource(Display* display, Window root, const PixelLayout& layout, int scanlinePadBits,
                   int32_t maxWidth, int32_t maxHeight)
        : display_(display), root_(root), layout_(layout), scanlinePadBits_(scanlinePadBits) {
        // Sized once for the largest rectangle; later fetches reuse the buffer and never grow it.
        buffer_.resize(size_t(strideBytesFor(maxWidth)) * size_t(maxHeight));
    }

    const PixelLayout& layout() const override { return layout_; }

    bool fetch(int32_t left, int32_t top, int32_t width, int32_t height) override {
        const int64_t strideBytes = strideBytesFor(width);
        const size_t sizeBytes = size_t(strideBytes) * size_t(height);
        // A rectangle larger than the one given at construction fails instead of growing the
        // buffer.
        if (sizeBytes > buffer_.size()) {
            return false;
        }
        // Stored before the read, so strideBytes() describes the last attempted fetch.
        strideBytes_ = static_cast<int32_t>(strideBytes);
        return ReadGetImageReply(display_, root_, left, top, width, height, buffer_.data(),
                                 sizeBytes);
    }

    uint8_t* pixels() override { return buffer_.data(); }
    int32_t strideBytes() const override { return strideBytes_; }

  private:
    // The server pads every row of its reply to its scanline unit.
    int64_t strideBytesFor(int32_t width) const {
        const int64_t rowBits = int64_t{width} * layout_.bitsPerPixel;
        // Rounds each row up to whole pad units: 1366 pixels at 24 bits is 32784 bits, which a
        // 32-bit pad rounds to 32800 bits, or 4100 bytes.
        return (rowBits + scanlinePadBits_ - 1) / scanlinePadBits_ * scanlinePadBits_ / 8;
    }

    Display* display_;
    Window root_;
    PixelLayout layout_;
    int scanlinePadBits_;
    std::vector<uint8_t> buffer_;
    int32_t strideBytes_ = 0;
};

}  // namespace

std::unique_ptr<ScreenPixelSource> CreateGetImageSource(Display* display, int screen,
                                                        int32_t maxWidth, int32_t maxHeight) {
    const ZPixmapFormat format = FormatOfDepth(display, DefaultDepth(display, screen));
    // A depth with no listed format gives no source.
    if (format.bitsPerPixel == 0 || format.scanlinePadBits <= 0) {
        return nullptr;
    }
    const Visual* visual = DefaultVisual(display, screen);
    PixelLayout layout;
    layout.bitsPerPixel = format.bitsPerPixel;
    // The byte order comes from the server, not from this machine, because the reply carries the
    // server's image bytes.
    layout.mostSignificantByteFirst = ImageByteOrder(display) == MSBFirst;
    layout.redMask = static_cast<uint32_t>(visual->red_mask);
    layout.greenMask = static_cast<uint32_t>(visual->green_mask);
    layout.blueMask = static_cast<uint32_t>(visual->blue_mask);
    return std::make_unique<GetImageSource>(display, RootWindow(display, screen), layout,
                                            format.scanlinePadBits, maxWidth, maxHeight);
}

}  // namespace kestrelia
