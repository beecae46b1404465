#pragma once

#include <optional>

#include "core/app/display_session.h"

namespace kestrelia {

// The session this process runs in, from its environment and the X display.
DisplaySession CurrentDisplaySession();

// The backend both programs record with: the session's, unless
// $KESTRELIA_CAPTURE names one. nullopt when that variable names neither.
std::optional<CaptureBackend> CurrentCaptureBackend();

}  // namespace kestrelia
