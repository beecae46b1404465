#include "core/app/text_format.h"

namespace kestrelia {

void AppendDecimal(std::u16string& out, int64_t value, int minDigits) {
    // Work on the magnitude as unsigned so that INT64_MIN has no overflow.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char16_t digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        out.push_back(u'-');
    }
    for (int pad = count; pad < minDigits; ++pad) {
        out.push_back(u'0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

}  // namespace kestrelia
