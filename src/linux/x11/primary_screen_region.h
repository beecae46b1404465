#pragma once

#include <string>

#include "core/capture/capture_error.h"
#include "core/capture/capture_region.h"

namespace kestrelia {

// The rectangle of the primary monitor (RandR's primary output) on the X
// display displayName (empty means $DISPLAY), in root window coordinates.
// Without RandR, without a primary output or with the primary output
// switched off, the whole root window. Fails with DisplayUnavailable when
// the display cannot be opened; region is left alone then.
CaptureError PrimaryScreenRegion(const std::string& displayName, CaptureRegion& region);

}  // namespace kestrelia
