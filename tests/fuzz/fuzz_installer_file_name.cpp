// The installer's file name made from any URL: always a plain name that
// cannot leave the folder it is saved in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/download_plan.h"
#include "core/update/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string url =
        kestrelia::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::u16string name = kestrelia::InstallerFileNameFromUrl(url);
    if (name.empty() || name.size() > 128 || name.front() == u'.') {
        std::abort();
    }
    for (const char16_t c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
        if (!plain) {
            std::abort();
        }
    }
    return 0;
}
