/*
 * Deleters and unique_ptr aliases that release sd-bus objects when their owners go, and a scoped
 * sd_bus_error, so that every early return in bus code frees what it holds.
 */
#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace kestrelia {

struct SdBusClose {
    // Flushes queued outgoing messages before closing and dropping the reference, so that messages
    // sent last are not lost.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SdBusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SdBusSlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

using SdBusPtr = std::unique_ptr<sd_bus, SdBusClose>;
using SdBusMessagePtr = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;
using SdBusSlotPtr = std::unique_ptr<sd_bus_slot, SdBusSlotUnref>;

// An sd_bus_error freed when it goes out of scope.
struct ScopedBusError {
    // SD_BUS_ERROR_NULL starts it unset; copies are deleted since two copies would free the same
    // strings.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ScopedBusError() = default;
    ScopedBusError(const ScopedBusError&) = delete;
    ScopedBusError& operator=(const ScopedBusError&) = delete;
    ~ScopedBusError() { sd_bus_error_free(&error); }
};

}  // namespace kestrelia
