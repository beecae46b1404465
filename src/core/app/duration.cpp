#include "core/app/duration.h"

#include "core/app/text_format.h"

namespace kestrelia {

std::u16string FormatDuration(uint32_t ms) {
    const uint32_t totalSeconds = ms / 1000;
    std::u16string text;
    // Hours come from ms directly, so they never wrap: 3,725,999 ms gives 1, 2 and 5.
    AppendDecimal(text, ms / 3'600'000, 2);
    text.push_back(u':');
    AppendDecimal(text, (totalSeconds % 3600) / 60, 2);
    text.push_back(u':');
    AppendDecimal(text, totalSeconds % 60, 2);
    return text;
}

}  // namespace kestrelia
