/*
 * Finds the rectangle of the primary monitor to capture. PrimaryScreenRegion opens the display and
 * sets region to the whole root window. It then asks PrimaryOutputRectangle for RandR's primary
 * output and, when one is found, narrows region to the part of that output lying on the root
 * window. The RandR queries run in order: version check, primary output, screen resources, output
 * info, CRTC info; a failure at any step yields nothing.
 */
#include "linux/x11/primary_screen_region.h"

#include <X11/extensions/Xrandr.h>

#include <memory>
#include <optional>

#include "linux/x11/visible_area.h"
#include "linux/x11/x11_handles.h"

namespace kestrelia {
namespace {

// Deleters that hand each RandR reply back to its matching XRRFree function when the unique_ptr
// holding it goes out of scope, on every return path.
struct ScreenResourcesFreer {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoFreer {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct CrtcInfoFreer {
    void operator()(XRRCrtcInfo* info) const { XRRFreeCrtcInfo(info); }
};

std::optional<CaptureRegion> PrimaryOutputRectangle(Display* display, Window root) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Primary outputs came with RandR 1.3.
    if (XRRQueryExtension(display, &eventBase, &errorBase) == False ||
        XRRQueryVersion(display, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 3)) {
        return std::nullopt;
    }
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary == None) {
        return std::nullopt;
    }
    const std::unique_ptr<XRRScreenResources, ScreenResourcesFreer> resources(
        XRRGetScreenResourcesCurrent(display, root));
    if (!resources) {
        return std::nullopt;
    }
    const std::unique_ptr<XRROutputInfo, OutputInfoFreer> output(
        XRRGetOutputInfo(display, resources.get(), primary));
    // An output with no CRTC is switched off and has no place on the screen.
    if (!output || output->crtc == None) {
        return std::nullopt;
    }
    // The CRTC's size is already turned by its rotation.
    const std::unique_ptr<XRRCrtcInfo, CrtcInfoFreer> crtc(
        XRRGetCrtcInfo(display, resources.get(), output->crtc));
    if (!crtc || crtc->width == 0 || crtc->height == 0) {
        return std::nullopt;
    }
    return CaptureRegion{crtc->x, crtc->y, static_cast<int32_t>(crtc->width),
                         static_cast<int32_t>(crtc->height)};
}

}  // namespace

CaptureError PrimaryScreenRegion(const std::string& displayName, CaptureRegion& region) {
    const DisplayHandle display = OpenDisplay(displayName);
    if (!display) {
        return CaptureError::DisplayUnavailable;
    }
    const Window root = RootWindow(display.get(), DefaultScreen(display.get()));
    const auto rootSize = WindowSize(display.get(), root);
    if (!rootSize) {
        return CaptureError::DisplayUnavailable;
    }
    const CaptureRegion wholeRoot{0, 0, rootSize->first, rootSize->second};
    // Set before the RandR lookup so that every path returning Ok leaves a usable region.
    region = wholeRoot;
    // Monitors always lie on the root window; this guards against servers
    // that report otherwise (Xvfb's output claims a mode larger than it).
    if (const auto primary = PrimaryOutputRectangle(display.get(), root)) {
        // Example: a primary output at 1920,0 of 1920x1080 on a 3840x1080 root stays as it is. One
        // claiming 2048x1152 at 0,0 on a 1920x1080 root shrinks to 1920x1080.
        const VisibleArea onRoot = VisiblePartOfRegion(*primary, wholeRoot.width, wholeRoot.height);
        if (!onRoot.empty()) {
            region = {onRoot.screenLeft, onRoot.screenTop, onRoot.width, onRoot.height};
        }
    }
    return CaptureError::Ok;
}

}  // namespace kestrelia
