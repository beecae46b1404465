#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// Whether bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF. A file
// name that is not cannot pass through the UTF-16 paths of the recorder
// unchanged, so it is refused rather than silently replaced by another.
bool IsWellFormedUtf8(std::string_view bytes);

// bytes for a message: printable ASCII and well-formed sequences as they
// are, every other byte as \xHH, so that the name shown is the name given.
std::string ShowableBytes(std::string_view bytes);

}  // namespace kestrelia
