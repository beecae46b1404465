#pragma once

#include <cstdint>

namespace kestrelia {

enum class RecordingState : int32_t { Idle = 0, Recording = 1, Paused = 2 };

}  // namespace kestrelia
