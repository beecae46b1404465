#pragma once

#include <gst/gst.h>

#include <memory>

namespace kestrelia {

// Owning handles for GStreamer objects, so that every early return frees them.

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstSampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
// A list of devices from the device monitor, each holding a reference.
struct GstDeviceListFree {
    void operator()(GList* devices) const { g_list_free_full(devices, gst_object_unref); }
};

template <typename T>
using GstObjectPtr = std::unique_ptr<T, GstObjectUnref>;
using GstElementPtr = GstObjectPtr<GstElement>;
using GstBusPtr = GstObjectPtr<GstBus>;
using GstDeviceMonitorPtr = GstObjectPtr<GstDeviceMonitor>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;
using GstDeviceListPtr = std::unique_ptr<GList, GstDeviceListFree>;

// Takes an element that GStreamer hands out with a floating reference (a
// factory, a parser, a device) as an ordinary owned one. A bin it is added
// to later then takes a reference of its own.
inline GstElementPtr OwnElement(GstElement* floating) {
    return GstElementPtr(floating != nullptr ? GST_ELEMENT(gst_object_ref_sink(floating))
                                             : nullptr);
}

}  // namespace kestrelia
