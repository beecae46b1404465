/*
 * Starts GStreamer once per process behind a once_flag and caches the outcome, so every later call
 * on any thread returns the same answer.
 */
#include "linux/webcam/gst_runtime.h"

#include <gst/gst.h>

#include <cstdio>
#include <mutex>

#include "linux/webcam/gst_handles.h"

namespace kestrelia {

bool GstRunning() {
    static std::once_flag started;
    static bool running = false;  // written once, under started
    std::call_once(started, [] {
        GError* failure = nullptr;
        // GStreamer gets no command-line arguments, and a failure leaves running false.
        running = gst_init_check(nullptr, nullptr, &failure) == TRUE;
        const GErrorPtr error(failure);
        if (error) {
            std::fprintf(stderr, "kestrelia: GStreamer: %s\n", error->message);
        }
    });
    return running;
}

}  // namespace kestrelia
