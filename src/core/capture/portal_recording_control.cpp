/*
 * Opens the portal's stream before the engine starts, converts the requested region into stream
 * pixels, and lets the stream go when the engine refuses the start.
 */
#include "core/capture/portal_recording_control.h"

#include <utility>

namespace kestrelia {

PortalRecordingControl::PortalRecordingControl(RecordingControl& engine, Stream stream,
                                               std::function<CaptureRegion()> screen)
    : engine_(engine), stream_(std::move(stream)), screen_(std::move(screen)) {}

CaptureError PortalRecordingControl::start(const CaptureRegion& requested,
                                           const std::u16string& path) {
    if (engine_.state() != RecordingState::Idle) {
        // The stream is not opened here; the engine's own error for a start outside Idle is
        // returned.
        return engine_.start(requested, path);  // the engine refuses it
    }
    StreamSize size;
    if (const CaptureError connected = stream_.connect(size); connected != CaptureError::Ok) {
        return connected;
    }
    // The screen is asked for at each start, so monitor changes between recordings are picked up.
    const CaptureError started = engine_.start(RegionInStream(requested, screen_(), size), path);
    if (started != CaptureError::Ok) {
        // Only after a failed start; on success the stream stays open.
        stream_.release();
    }
    return started;
}

}  // namespace kestrelia
