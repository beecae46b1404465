#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// UTF-16 to UTF-8 for handing paths to POSIX and FFmpeg. A lone surrogate
// becomes U+FFFD, as the reverse conversion in the core treats ill-formed
// bytes, so that a damaged name still yields a usable path.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace kestrelia
