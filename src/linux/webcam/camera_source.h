#pragma once

#include "linux/webcam/gst_handles.h"

namespace kestrelia {

// Names a GStreamer source description that the preview shows instead of
// a camera: for trying the overlay on a machine without one, and for tests.
inline constexpr char kWebcamSourceVariable[] = "KESTRELIA_WEBCAM_SOURCE";

// What the preview reads from: the source that KESTRELIA_WEBCAM_SOURCE
// describes when it is set and not empty, otherwise the first camera.
// Null when there is none. GStreamer must be running.
GstElementPtr MakeCameraSource();

// A source from a gst-launch style description such as
// "videotestsrc is-live=true pattern=ball", which may end in caps; the
// output that it leaves unlinked becomes the source's. Null, with the parser's reason on stderr,
// when it does not describe one.
GstElementPtr SourceFromDescription(const char* description);

// The first device that GStreamer's device monitor lists as a video source
// (V4L2 cameras, and PipeWire ones where its plugin is installed), or null.
GstElementPtr FirstCamera();

}  // namespace kestrelia
