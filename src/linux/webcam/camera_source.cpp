#include "linux/webcam/camera_source.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrelia {

GstElementPtr MakeCameraSource() {
    const char* description = std::getenv(kWebcamSourceVariable);
    if (description != nullptr && *description != '\0') {
        return SourceFromDescription(description);
    }
    return FirstCamera();
}

GstElementPtr SourceFromDescription(const char* description) {
    // A description may end in caps ("videotestsrc ! video/x-raw,width=640"),
    // which the parser only accepts in front of another element: a
    // pass-through one follows.
    const std::string withOutput = std::string(description) + " ! identity";
    GError* failure = nullptr;
    GstElementPtr source = OwnElement(gst_parse_bin_from_description_full(
        withOutput.c_str(), TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &failure));
    const GErrorPtr error(failure);
    if (error) {
        // Whoever set the variable wants to know what is wrong with it.
        std::fprintf(stderr, "kestrelia: %s: %s\n", kWebcamSourceVariable, error->message);
        return nullptr;
    }
    return source;
}

GstElementPtr FirstCamera() {
    const GstDeviceMonitorPtr monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    // Not started: asking for the devices probes the providers once.
    const GstDeviceListPtr devices(gst_device_monitor_get_devices(monitor.get()));
    if (!devices) {
        return nullptr;
    }
    return OwnElement(gst_device_create_element(GST_DEVICE(devices->data), nullptr));
}

}  // namespace kestrelia
