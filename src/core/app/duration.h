#pragma once

#include <cstdint>
#include <string>

namespace kestrelia {

// "hh:mm:ss" of a millisecond count; hours are not wrapped, so 100 hours
// prints as "100:00:00". Parts of a second are truncated.
std::u16string FormatDuration(uint32_t ms);

// Elapsed-time bookkeeping of the status display, in millisecond ticks of a
// 32-bit tick counter. Every difference is taken modulo 2^32, so a counter
// wrap-around during a recording still gives the right elapsed time.
struct DisplayClock {
    uint32_t startTick = 0;       // 0: no recording is being timed
    uint32_t pauseStartTick = 0;  // 0: not paused
    uint32_t pausedTotalMs = 0;   // finished pauses of the current recording

    // Recording time shown at nowTick: now - pausedTotalMs - startTick.
    uint32_t elapsedMsAt(uint32_t nowTick) const { return nowTick - pausedTotalMs - startTick; }
};

}  // namespace kestrelia
