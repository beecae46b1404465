// The whole decision on any reply, against an acknowledged version taken
// from the input's last bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/update_decision.h"
#include "core/update/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.rfind('\n');
    const std::string_view reply = input.substr(0, split);
    const std::string_view acknowledged =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    kestrelia::UpdateInfo info;
    const bool offered = kestrelia::DecideUpdate(reply, kestrelia::DecodeUtf8(acknowledged), info);
    // An offer always names a version.
    if (offered && info.version.empty()) {
        std::abort();
    }
    return 0;
}
