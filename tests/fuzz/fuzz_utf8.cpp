// UTF-8 from the network: each input byte gives at most one UTF-16 unit,
// nothing past the first NUL is read, and no lone surrogate comes out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = kestrelia::DecodeUtf8(bytes);
    if (text.size() > bytes.substr(0, bytes.find('\0')).size()) {
        std::abort();
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low ||
            (high && (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF))) {
            std::abort();
        }
        i += high ? 1 : 0;
    }
    return 0;
}
