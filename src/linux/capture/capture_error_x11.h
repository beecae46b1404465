#pragma once

#include "capture/capture_error.h"

namespace kestrelia {

// X.h defines None as a macro, which turns CaptureError::None into nonsense
// in every file that includes an X header. This name works on both sides.
#pragma push_macro("None")
#undef None
inline constexpr CaptureError kCaptureSucceeded = CaptureError::None;
#pragma pop_macro("None")

}  // namespace kestrelia
