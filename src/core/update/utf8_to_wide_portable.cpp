/*
 * Converts UTF-8 text to UTF-16 by passing it to DecodeUtf8.
 */
#include "core/update/utf8.h"

namespace kestrelia {

std::u16string Utf8ToWide(std::string_view utf8) {
    return DecodeUtf8(utf8);
}

}  // namespace kestrelia
