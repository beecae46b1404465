#pragma once

namespace kestrelia {

// The halves of a UTF-16 surrogate pair, which must stay together when text
// is cut or converted.
constexpr bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace kestrelia
