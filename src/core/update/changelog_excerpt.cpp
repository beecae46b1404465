#include "core/update/changelog_excerpt.h"

#include <algorithm>

#include "core/update/utf16_units.h"

namespace kestrelia {

std::u16string ChangelogExcerpt(std::u16string_view changelog) {
    // Where the text would be cut to leave room for the "…": after this
    // many code points, or before the line break that ends the last line.
    size_t cutAt = changelog.size();
    size_t codePoints = 0;
    size_t lineBreaks = 0;
    for (size_t i = 0; i < changelog.size(); ++i) {
        const char16_t unit = changelog[i];
        if (IsLowSurrogate(unit) && i > 0 && IsHighSurrogate(changelog[i - 1])) {
            continue;  // the second half of a code point already counted
        }
        if (codePoints == kChangelogMaxCodePoints - 1 && cutAt == changelog.size()) {
            cutAt = i;
        }
        ++codePoints;
        if (unit == u'\n' && ++lineBreaks == kChangelogMaxLines) {
            // A 31st line starts: the text is cut where the 30th ends.
            cutAt = std::min(cutAt, i);
            return std::u16string(changelog.substr(0, cutAt)) + kChangelogEllipsis;
        }
        if (codePoints > kChangelogMaxCodePoints) {
            return std::u16string(changelog.substr(0, cutAt)) + kChangelogEllipsis;
        }
    }
    return std::u16string(changelog);
}

}  // namespace kestrelia
