#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrelia {

// Dotted version numbers: at least three entries (major, minor, patch); any
// further entries are kept but never compared.
using ParsedVersion = std::vector<int32_t>;

// Splits at each '.', reads each piece like _wtoi (leading white space, an
// optional sign, digits up to the first non-digit, 0 without digits, clamped
// to the 32-bit range) and pads with zeros to three entries.
ParsedVersion ParseVersion(std::u16string_view text);

// True when a is strictly newer than b on major, minor and patch.
bool IsNewerVersion(std::u16string_view a, std::u16string_view b);

}  // namespace kestrelia
