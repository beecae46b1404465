#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelia {

// Appends the decimal digits of value, zero-padded on the left to at least
// minDigits digits (like "%0*d"). A minus sign does not count as a digit.
void AppendDecimal(std::u16string& out, int64_t value, int minDigits = 1);

// Widens ASCII text; the product's fixed texts are all ASCII where this is used.
std::u16string AsciiToU16(std::string_view ascii);

}  // namespace kestrelia
