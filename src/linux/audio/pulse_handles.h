/*
 * Deleters that let std::unique_ptr own libpulse's main loop, context and operation handles, so
 * each is released exactly once when its owner goes out of scope.
 */
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <memory>

namespace kestrelia {

struct PulseMainloopFree {
    void operator()(pa_mainloop* mainloop) const { pa_mainloop_free(mainloop); }
};

// Silences the context before it goes, so that no callback reaches a caller
// that has already returned.
struct PulseContextRelease {
    void operator()(pa_context* context) const {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

struct PulseOperationRelease {
    void operator()(pa_operation* operation) const {
        // An operation still running is cancelled before its reference is dropped, so libpulse no
        // longer calls its callback with userdata that may already be gone.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
    }
};

using PulseMainloop = std::unique_ptr<pa_mainloop, PulseMainloopFree>;
using PulseContext = std::unique_ptr<pa_context, PulseContextRelease>;
using PulseOperation = std::unique_ptr<pa_operation, PulseOperationRelease>;

}  // namespace kestrelia
