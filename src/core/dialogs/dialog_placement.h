#pragma once

#include <cstdint>

#include "core/capture/capture_region.h"

namespace kestrelia {

// Top-left corner of a width x height window centred on the owner's window
// rectangle; the halves truncate toward zero, so an owner narrower than the
// window still centres it symmetrically.
ScreenPoint CentredOn(const ScreenRect& owner, int32_t width, int32_t height);

// CentredOn, then moved just as far as it takes to lie inside workArea (the
// owner's monitor without its panels), so that no part, above all the title
// bar, opens out of reach. A window larger than the work area keeps its
// top-left corner inside it. An empty workArea (no monitor known) moves
// nothing.
ScreenPoint PlacedOnOwner(const ScreenRect& owner, int32_t width, int32_t height,
                          const ScreenRect& workArea);

}  // namespace kestrelia
