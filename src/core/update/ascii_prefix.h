#pragma once

#include <string_view>

namespace kestrelia {

// Whether text begins with prefix, ASCII letters compared without case (a
// URL's scheme is case-insensitive); prefix is given in lower case.
inline bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrelia
