// A checksum field of any bytes: a digest exactly when it is 64 hex digits,
// and then the very one they spell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/sha256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view hex(reinterpret_cast<const char*>(data), size);
    const std::optional<kestrelia::Sha256Digest> digest = kestrelia::ParseSha256Hex(hex);
    const auto value = [](char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    bool isHex = hex.size() == 64;
    for (size_t i = 0; isHex && i < hex.size(); ++i) {
        isHex = value(hex[i]) >= 0;
    }
    if (digest.has_value() != isHex) {
        std::abort();
    }
    for (size_t i = 0; digest && i < digest->size(); ++i) {
        if ((*digest)[i] != value(hex[2 * i]) * 16 + value(hex[2 * i + 1])) {
            std::abort();
        }
    }
    return 0;
}
