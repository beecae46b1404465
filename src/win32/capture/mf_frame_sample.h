#pragma once

#include <windows.h>
#include <mfobjects.h>

#include <cstdint>

#include "capture/com_ptr.h"
#include "capture/frame.h"

namespace kestrelia {

// A copy of frame in a new sample stamped sampleTime100ns and lasting one
// frame of the nominal rate. The buffer holds width * height * 4 bytes with
// the rows bottom-up and no gap between them: RGB32 without a default stride
// is read that way, and it is how the grabber delivers them, so such frames
// are copied unchanged. E_INVALIDARG for a frame that is empty, whose
// stride is shorter than its rows, or whose pixels do not fit one buffer
// (4 GiB).
HRESULT CreateFrameSample(const FrameView& frame, int64_t sampleTime100ns,
                          ComPtr<IMFSample>& sample);

}  // namespace kestrelia
