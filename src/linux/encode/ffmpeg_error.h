#pragma once

#include "core/capture/capture_error.h"

namespace kestrelia {

// An FFmpeg or errno failure while writing, as the engine reports it: a full
// disk or quota is worth telling apart because the user can act on it.
CaptureError WriteErrorFromAvError(int averror);
CaptureError WriteErrorFromErrno(int errnoValue);

}  // namespace kestrelia
