#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrelia {

// UTF-16 to UTF-8 for text that must arrive exactly as given (URLs, file
// names): a lone surrogate or a NUL has no faithful form, so nothing is
// returned rather than a guess.
std::optional<std::string> EncodeUtf8Exactly(std::u16string_view utf16);

}  // namespace kestrelia
