/*
 * Provides the X11 helpers that the grabber tests drive. TestScreen holds its own Xlib connection
 * to the server under test and changes what the grabber sees: it fills rectangles on the root
 * window, maps windows, sets the root cursor, warps the pointer and resizes the screen through
 * RandR. Each of these ends with XSync, so the change has reached the server before the next grab.
 * ExpectedFrame renders the same rectangle list as 0xRRGGBB pixels for a capture region, with an
 * optional cursor on top, and FrameEquals compares a grabbed top-down BGRX frame with it,
 * reporting up to five differing pixels.
 */
#include "x11_test_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <sstream>
#include <string>

namespace kestrelia::test_support {

TestScreen::TestScreen(const std::string& displayName) {
    // XOpenDisplay returns null when the server cannot be reached; root_ is then left unset, and
    // only the destructor copes with that.
    display_ = XOpenDisplay(displayName.c_str());
    if (display_ != nullptr) {
        root_ = DefaultRootWindow(display_);
    }
}

TestScreen::~TestScreen() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

// Multiplying an 8-bit channel by 0x101 widens it to X's 16 bits, so 0xff becomes 0xffff and 0x80
// becomes 0x8080; XAllocColor then fills in the pixel value for the default colormap, which on a
// 16-bit screen is the closest colour the visual can hold.
unsigned long TestScreen::pixelOf(uint32_t rgb) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
    colour.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
    XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour);
    return colour.pixel;
}

void TestScreen::paint(const std::vector<ColourRect>& rects) {
    // One GC serves all rectangles, and each is drawn in list order, so a later rectangle covers
    // an earlier one, just as ExpectedFrame resolves overlaps.
    GC gc = XCreateGC(display_, root_, 0, nullptr);
    for (const ColourRect& rect : rects) {
        XSetForeground(display_, gc, pixelOf(rect.rgb));
        XFillRectangle(display_, root_, gc, rect.left, rect.top, static_cast<unsigned>(rect.width),
                       static_cast<unsigned>(rect.height));
    }
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void TestScreen::showWindow(const ColourRect& rect) {
    XSetWindowAttributes attributes{};
    // With override_redirect set, a window manager cannot move or decorate the window, so it
    // covers exactly the given rectangle.
    attributes.override_redirect = True;
    attributes.background_pixel = pixelOf(rect.rgb);
    const Window window =
        XCreateWindow(display_, root_, rect.left, rect.top, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // The server paints the background as it maps the window, before it
    // answers the sync.
    XMapWindow(display_, window);
    XSync(display_, False);
}

void TestScreen::setRootCursor(const TestCursor& cursor, bool blank) {
    // Bitmap rows are padded to whole bytes, so a width of 5 or 8 needs 1 byte and a width of 9
    // needs 2.
    const int32_t rowBytes = (cursor.width + 7) / 8;
    std::vector<char> source(size_t(rowBytes) * cursor.height, 0);
    std::vector<char> mask(source.size(), blank ? 0 : static_cast<char>(0xff));
    for (int32_t y = 0; y < cursor.height; ++y) {
        for (int32_t x = 0; x < cursor.foregroundColumns; ++x) {
            // X bitmap data puts the leftmost pixel in the lowest bit; for the 8x6 test cursor
            // with 4 foreground columns, each row's byte becomes 0x0f. Columns left at 0 show the
            // background colour where the mask is set.
            source[size_t(y) * rowBytes + x / 8] |= static_cast<char>(1 << (x % 8));
        }
    }
    const Pixmap sourceBits =
        XCreateBitmapFromData(display_, root_, source.data(), static_cast<unsigned>(cursor.width),
                              static_cast<unsigned>(cursor.height));
    const Pixmap maskBits =
        XCreateBitmapFromData(display_, root_, mask.data(), static_cast<unsigned>(cursor.width),
                              static_cast<unsigned>(cursor.height));
    auto toXColor = [](uint32_t rgb) {
        XColor colour{};
        colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
        colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
        colour.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
        return colour;
    };
    XColor foreground = toXColor(cursor.foreground);
    XColor background = toXColor(cursor.background);
    // The server places the cursor so that its hot spot sits at the pointer; a hot spot of 2,3
    // with the pointer at 10,10 puts the top left at 8,7.
    const Cursor created = XCreatePixmapCursor(display_, sourceBits, maskBits, &foreground,
                                               &background, static_cast<unsigned>(cursor.hotSpot.x),
                                               static_cast<unsigned>(cursor.hotSpot.y));
    XDefineCursor(display_, root_, created);
    XFreePixmap(display_, sourceBits);
    XFreePixmap(display_, maskBits);
    // Only the replaced cursor is freed; cursor_ always holds the cursor currently defined on the
    // root window.
    if (cursor_ != 0) {
        XFreeCursor(display_, cursor_);
    }
    cursor_ = created;
    XSync(display_, False);
}

void TestScreen::showCursor(const TestCursor& cursor) {
    setRootCursor(cursor, false);
}

void TestScreen::showBlankCursor() {
    // An all-clear mask makes every pixel transparent, so no cursor pixel reaches the screen.
    setRootCursor({8, 8, {0, 0}, 0}, true);
}

void TestScreen::movePointer(ScreenPoint onScreen) {
    // With no source window, the pointer moves to absolute root coordinates.
    XWarpPointer(display_, 0, root_, 0, 0, 0, 0, onScreen.x, onScreen.y);
    XSync(display_, False);
}

void TestScreen::resizeScreen(int32_t width, int32_t height) {
    // About 96 dots an inch.
    XRRSetScreenSize(display_, root_, width, height, width / 4, height / 4);
    XSync(display_, False);
}

// Adds a mode the size of the monitor to the first output, shows it on the first CRTC at the
// monitor's position and makes that output primary. Only the CRTC change decides the result, and a
// screen without outputs or CRTCs returns false without changing anything.
bool TestScreen::makePrimaryMonitor(const CaptureRegion& monitor) {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root_);
    if (resources == nullptr) {
        return false;
    }
    bool made = false;
    if (resources->noutput >= 1 && resources->ncrtc >= 1) {
        std::string name =
            std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "_test";
        XRRModeInfo mode{};
        mode.width = static_cast<unsigned>(monitor.width);
        mode.height = static_cast<unsigned>(monitor.height);
        mode.dotClock = 1'000'000;
        mode.hTotal = mode.width;
        mode.vTotal = mode.height;
        // The name points into the local string, which lives until after the mode has been
        // created.
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode modeId = XRRCreateMode(display_, root_, &mode);
        XRRAddOutputMode(display_, resources->outputs[0], modeId);
        made = XRRSetCrtcConfig(display_, resources, resources->crtcs[0], CurrentTime, monitor.left,
                                monitor.top, modeId, RR_Rotate_0, &resources->outputs[0],
                                1) == RRSetConfigSuccess;
        XRRSetOutputPrimary(display_, root_, resources->outputs[0]);
    }
    XRRFreeScreenResources(resources);
    XSync(display_, False);
    return made;
}

ExpectedFrame::ExpectedFrame(const std::vector<ColourRect>& scene, int32_t screenWidth,
                             int32_t screenHeight, const CaptureRegion& region)
    : width_(region.width), height_(region.height), pixels_(size_t(width_) * height_, kBlack) {
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            const int32_t screenX = region.left + x;
            const int32_t screenY = region.top + y;
            if (screenX < 0 || screenY < 0 || screenX >= screenWidth || screenY >= screenHeight) {
                continue;
            }
            for (const ColourRect& rect : scene) {
                if (screenX >= rect.left && screenX < rect.left + rect.width &&
                    screenY >= rect.top && screenY < rect.top + rect.height) {
                    // There is no break: the last matching rectangle in the list decides the
                    // colour.
                    pixels_[size_t(y) * width_ + x] = rect.rgb;
                }
            }
        }
    }
}

// topLeftInFrame is in frame coordinates and may be negative; cursor pixels falling outside the
// frame are skipped, like a cursor clipped at the region's edge.
void ExpectedFrame::drawCursor(const TestCursor& cursor, ScreenPoint topLeftInFrame) {
    for (int32_t y = 0; y < cursor.height; ++y) {
        for (int32_t x = 0; x < cursor.width; ++x) {
            const int32_t frameX = topLeftInFrame.x + x;
            const int32_t frameY = topLeftInFrame.y + y;
            if (frameX >= 0 && frameY >= 0 && frameX < width_ && frameY < height_) {
                pixels_[size_t(frameY) * width_ + frameX] = cursor.colourAt(x, y);
            }
        }
    }
}

::testing::AssertionResult FrameEquals(const FrameView& frame, const ExpectedFrame& expected) {
    // The stride may exceed four bytes per pixel because rows are stepped by strideBytes, but it
    // must not be smaller, and frames stored bottom-up are rejected.
    if (frame.pixels == nullptr || frame.width != expected.width() ||
        frame.height != expected.height() || frame.rowOrder != RowOrder::TopDown ||
        frame.strideBytes < frame.width * 4) {
        return ::testing::AssertionFailure()
               << "frame " << frame.width << "x" << frame.height << " stride " << frame.strideBytes
               << ", expected " << expected.width() << "x" << expected.height() << " top-down";
    }
    std::ostringstream differences;
    int mismatches = 0;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.pixels + size_t(y) * frame.strideBytes;
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t* bgrx = row + size_t(x) * 4;
            // Bytes 0, 1 and 2 hold blue, green and red; the fourth byte is ignored, and the rest
            // are put back together as 0xRRGGBB to match expected.at.
            const uint32_t actual = uint32_t{bgrx[2]} << 16 | uint32_t{bgrx[1]} << 8 | bgrx[0];
            // Every mismatch is counted, but only the first five are written out, which keeps
            // messages short for frames that differ everywhere.
            if (actual != expected.at(x, y) && ++mismatches <= 5) {
                differences << std::hex << "\n  at " << std::dec << x << "," << y << ": 0x"
                            << std::hex << actual << ", expected 0x" << expected.at(x, y);
            }
        }
    }
    if (mismatches == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << mismatches << " pixels differ" << differences.str();
}

}  // namespace kestrelia::test_support
