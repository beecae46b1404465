#pragma once

#include <cstdint>

#include "capture/capture_region.h"

namespace kestrelia {

// Top-left corner of a width x height window centred on the owner's window
// rectangle; the halves truncate toward zero, so an owner narrower than the
// window still centres it symmetrically.
ScreenPoint CentredOn(const ScreenRect& owner, int32_t width, int32_t height);

}  // namespace kestrelia
