// The field readers on any reply: they must stay inside it and never return
// more than it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/json_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (const std::string_view key : {"version", "changelog", "download_url", "sha256", ""}) {
        // Decoding escapes only ever shortens a value.
        if (kestrelia::JsonGetString(reply, key).size() > reply.size()) {
            std::abort();
        }
    }
    kestrelia::JsonGetBool(reply, "available");
    return 0;
}
