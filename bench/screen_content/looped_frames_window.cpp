// Shows a loop of frames over the whole screen, 30 a second, for the record
// benchmark. The frames arrive once on standard input as raw BGRX
// (width x height x 4 bytes each, until the end of input) and are kept in
// server-side pixmaps, so that each shown frame is a copy inside the X
// server. A software video player showing FFmpeg's test pattern took 1.2 of
// this machine's two cores at 1920x1080 and 1.6 at 3840x2160, which starved
// the recorders it was meant to feed; this costs the server one copy a frame.
//
// Over the frames, at the top-left corner or where asked, it draws the number of the 33 ms
// slot shown as a strip of black and white blocks (bench/frame_counter.py
// reads it back): the loop repeats every second, the counter never, so the
// benchmark can count the distinct pictures a recording kept. A player that
// wakes late shows the slot it is in, not the one it missed, so that the
// counter keeps to the clock.
//
// Usage: kestrelia-looped-frames WIDTH HEIGHT [STRIP_X STRIP_Y] < frames.bgrx
// STRIP_X and STRIP_Y place the counter elsewhere than at the top-left
// corner, where a program's own window may stand. Runs until killed. Prints "ready" on standard
// output once all frames are loaded and the window is up.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

bool ReadFrame(std::vector<char>& buffer) {
    size_t filled = 0;
    while (filled < buffer.size()) {
        const size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, stdin);
        if (got == 0) {
            return false;
        }
        filled += got;
    }
    return true;
}

// Kept in step with bench/frame_counter.py.
constexpr int kCounterBits = 20;
constexpr int kCounterBlockPixels = 32;

// The strip is drawn off screen and then copied in one request, so that a
// grab never sees it half drawn.
void DrawCounter(Display* display, Pixmap strip, GC black, GC white, uint64_t counter) {
    XFillRectangle(display, strip, black, 0, 0, kCounterBits * kCounterBlockPixels,
                   2 * kCounterBlockPixels);
    std::vector<XRectangle> blocks;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const bool one = ((counter >> (kCounterBits - 1 - bit)) & 1) != 0;
        blocks.push_back(XRectangle{static_cast<short>(bit * kCounterBlockPixels),
                                    static_cast<short>(one ? 0 : kCounterBlockPixels),
                                    kCounterBlockPixels, kCounterBlockPixels});
    }
    XFillRectangles(display, strip, white, blocks.data(), static_cast<int>(blocks.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT [STRIP_X STRIP_Y] < frames.bgrx\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "bad size %sx%s\n", argv[1], argv[2]);
        return 2;
    }
    const int stripX = argc == 5 ? std::atoi(argv[3]) : 0;
    const int stripY = argc == 5 ? std::atoi(argv[4]) : 0;
    if (stripX < 0 || stripY < 0 || stripX >= width || stripY >= height) {
        std::fprintf(stderr, "the counter at %s,%s is off the screen\n", argv[3], argv[4]);
        return 2;
    }
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display.get());
    const Window root = RootWindow(display.get(), screen);
    const int depth = DefaultDepth(display.get(), screen);
    Visual* visual = DefaultVisual(display.get(), screen);
    GC gc = DefaultGC(display.get(), screen);

    std::vector<Pixmap> frames;
    std::vector<char> pixels(static_cast<size_t>(width) * height * 4);
    while (ReadFrame(pixels)) {
        XImage* image = XCreateImage(display.get(), visual, depth, ZPixmap, 0, pixels.data(), width,
                                     height, 32, width * 4);
        const Pixmap pixmap = XCreatePixmap(display.get(), root, width, height, depth);
        XPutImage(display.get(), pixmap, gc, image, 0, 0, 0, 0, width, height);
        image->data = nullptr;  // the vector owns the pixels
        XDestroyImage(image);
        XSync(display.get(), False);
        frames.push_back(pixmap);
    }
    if (frames.empty()) {
        std::fprintf(stderr, "no frames on standard input\n");
        return 1;
    }

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display.get(), screen);
    const Window window =
        XCreateWindow(display.get(), root, 0, 0, width, height, 0, depth, InputOutput, visual,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(display.get(), window, "test-content");
    XMapRaised(display.get(), window);
    XSync(display.get(), False);
    std::printf("ready\n");
    std::fflush(stdout);

    const int stripWidth = kCounterBits * kCounterBlockPixels;
    const int stripHeight = 2 * kCounterBlockPixels;
    const Pixmap strip = XCreatePixmap(display.get(), root, stripWidth, stripHeight, depth);
    XGCValues values{};
    values.foreground = BlackPixel(display.get(), screen);
    GC black = XCreateGC(display.get(), strip, GCForeground, &values);
    values.foreground = WhitePixel(display.get(), screen);
    GC white = XCreateGC(display.get(), strip, GCForeground, &values);

    using Clock = std::chrono::steady_clock;
    constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 30);
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Paced from the start, so that a late frame does not delay the rest.
        const uint64_t slot = static_cast<uint64_t>((Clock::now() - start) / kFramePeriod);
        DrawCounter(display.get(), strip, black, white, slot);
        // The picture goes around the strip, never over it: the server may
        // serve a grab between two requests, which would otherwise catch the
        // strip's corner of the picture in place of a counter.
        const Pixmap picture = frames[slot % frames.size()];
        const int shownWidth = std::min(stripWidth, width - stripX);
        const int shownHeight = std::min(stripHeight, height - stripY);
        const int belowStrip = stripY + shownHeight;
        const int rightOfStrip = stripX + shownWidth;
        const auto copy = [&](int x, int y, int w, int h) {
            if (w > 0 && h > 0) {
                XCopyArea(display.get(), picture, window, gc, x, y, w, h, x, y);
            }
        };
        copy(0, 0, width, stripY);
        copy(0, stripY, stripX, shownHeight);
        copy(rightOfStrip, stripY, width - rightOfStrip, shownHeight);
        copy(0, belowStrip, width, height - belowStrip);
        XCopyArea(display.get(), strip, window, gc, 0, 0, shownWidth, shownHeight, stripX, stripY);
        XSync(display.get(), False);
        std::this_thread::sleep_until(start + (slot + 1) * kFramePeriod);
    }
}
