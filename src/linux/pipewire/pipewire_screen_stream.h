#pragma once

#include <cstdint>
#include <memory>

#include "core/capture/capture_error.h"
#include "core/capture/newest_frame.h"
#include "linux/platform/unique_fd.h"

namespace kestrelia {

// Consumes a screen's PipeWire video stream on a PipeWire thread loop of
// its own (the thread "kestrelia-pw"): every frame that arrives is lent to
// frames in its buffer, replacing the one there, which goes back to the
// stream; frames is ended when the stream goes away (the monitor
// was unplugged, the session revoked, PipeWire stopped), which shows as the
// portal's node being removed or the remote failing. The stream declares
// itself as video capture of a screen, so that the session manager links
// it. Frames come in shared memory, 32-bit BGRx, BGRA, RGBx or RGBA.
class PipeWireScreenStream {
  public:
    // frames must outlive the stream.
    explicit PipeWireScreenStream(NewestFrame& frames);
    ~PipeWireScreenStream();

    PipeWireScreenStream(const PipeWireScreenStream&) = delete;
    PipeWireScreenStream& operator=(const PipeWireScreenStream&) = delete;

    // Connects through remote (a portal's PipeWire remote, which the stream
    // then owns) to node. PortalFailed when PipeWire cannot be reached.
    CaptureError connect(UniqueFd remote, uint32_t nodeId);

  private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
    NewestFrame& frames_;
};

}  // namespace kestrelia
