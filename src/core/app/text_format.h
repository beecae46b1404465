#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelia {

// Appends the decimal digits of value, zero-padded on the left to at least
// minDigits digits (like "%0*d"). A minus sign does not count as a digit.
void AppendDecimal(std::u16string& out, int64_t value, int minDigits = 1);

}  // namespace kestrelia
