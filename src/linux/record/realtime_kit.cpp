#include "linux/record/realtime_kit.h"

#include "linux/portal/sd_bus_handles.h"

namespace kestrelia {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
// The capture thread asks before its first frame, and the window program
// asks for the limits as it starts; a daemon that does not answer must not
// hold either back for long. A local daemon answers in milliseconds.
constexpr uint64_t kReplyTimeoutUs = 300'000;

SdBusPtr OpenSystemBus() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        return {};
    }
    SdBusPtr bus(raw);
    if (sd_bus_set_method_call_timeout(bus.get(), kReplyTimeoutUs) < 0) {
        return {};
    }
    return bus;
}

template <typename T>
bool ReadProperty(sd_bus* bus, const char* name, char type, T& value) {
    ScopedBusError error;
    return sd_bus_get_property_trivial(bus, kService, kPath, kInterface, name, &error.error, type,
                                       &value) >= 0;
}

// Asks RealtimeKit to change one of its client's threads; true when it did.
template <typename... Arguments>
bool CallThreadMethod(const char* method, const char* signature, Arguments... arguments) {
    const SdBusPtr bus = OpenSystemBus();
    if (!bus) {
        return false;
    }
    ScopedBusError error;
    sd_bus_message* rawReply = nullptr;
    const int r = sd_bus_call_method(bus.get(), kService, kPath, kInterface, method, &error.error,
                                     &rawReply, signature, arguments...);
    const SdBusMessagePtr reply(rawReply);
    return r >= 0;
}

}  // namespace

std::optional<RealtimeKitLimits> RealtimeKitAsk() {
    const SdBusPtr bus = OpenSystemBus();
    if (!bus) {
        return std::nullopt;
    }
    RealtimeKitLimits limits;
    if (!ReadProperty(bus.get(), "MaxRealtimePriority", 'i', limits.maxRealtimePriority) ||
        !ReadProperty(bus.get(), "MinNiceLevel", 'i', limits.minNiceLevel) ||
        !ReadProperty(bus.get(), "RTTimeUSecMax", 'x', limits.rtTimeUsecMax)) {
        return std::nullopt;
    }
    return limits;
}

bool RealtimeKitMakeRealtime(pid_t thread, uint32_t priority) {
    return CallThreadMethod("MakeThreadRealtime", "tu", static_cast<uint64_t>(thread), priority);
}

bool RealtimeKitMakeHighPriority(pid_t thread, int32_t niceLevel) {
    return CallThreadMethod("MakeThreadHighPriority", "ti", static_cast<uint64_t>(thread),
                            niceLevel);
}

}  // namespace kestrelia
