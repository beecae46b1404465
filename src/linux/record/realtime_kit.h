#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace kestrelia {

// What RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus) grants
// to ordinary users' threads, for those that may not raise their own
// priority. Every call returns nothing or false when there is no system bus,
// no RealtimeKit, or it refuses; none waits longer than a
// second in all.
struct RealtimeKitLimits {
    int32_t maxRealtimePriority = 0;
    int32_t minNiceLevel = 0;
    // A thread made real-time must be in a process whose RLIMIT_RTTIME hard
    // limit is at most this.
    int64_t rtTimeUsecMax = 0;
};

std::optional<RealtimeKitLimits> RealtimeKitAsk();
bool RealtimeKitMakeRealtime(pid_t thread, uint32_t priority);
bool RealtimeKitMakeHighPriority(pid_t thread, int32_t niceLevel);

}  // namespace kestrelia
