#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// UTF-8 bytes to UTF-16, as Windows' MultiByteToWideChar converts with code
// page 65001 and flags 0: the text ends at the first NUL byte, and every
// maximal ill-formed subsequence (stray continuation bytes, truncated or
// overlong sequences, surrogates, values past U+10FFFF) becomes one U+FFFD.
std::u16string DecodeUtf8(std::string_view utf8);

// The conversion the product uses for service replies. On Windows it is
// MultiByteToWideChar itself; elsewhere it is DecodeUtf8. Both give the same
// result for every input.
std::u16string Utf8ToWide(std::string_view utf8);

}  // namespace kestrelia
