// Version texts as a reply may carry them: parsing always yields at least
// the three compared numbers, and "newer" is a strict order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/update/utf8.h"
#include "core/update/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = kestrelia::DecodeUtf8({reinterpret_cast<const char*>(data), size});
    if (kestrelia::ParseVersion(text).size() < 3) {
        std::abort();
    }
    const size_t half = text.size() / 2;
    const std::u16string_view a = std::u16string_view(text).substr(0, half);
    const std::u16string_view b = std::u16string_view(text).substr(half);
    if (kestrelia::IsNewerVersion(a, a) ||
        (kestrelia::IsNewerVersion(a, b) && kestrelia::IsNewerVersion(b, a))) {
        std::abort();
    }
    return 0;
}
