#pragma once

#include <cstdint>

namespace kestrelia {

// Finishing: the recording has ended and its file is being completed off
// the controlling thread; the next recording waits for it.
enum class RecordingState : int32_t { Idle = 0, Recording = 1, Paused = 2, Finishing = 3 };

}  // namespace kestrelia
