/*
 * Converts UTF-16 to UTF-8 one code point at a time and returns nothing when any unit has no exact
 * form.
 */
#include "linux/update/utf8_encode.h"

#include "core/update/utf16_units.h"

namespace kestrelia {

namespace {

// Picks 1 to 4 bytes by range, for example U+00E9 becomes 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::optional<std::string> EncodeUtf8Exactly(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // A NUL, or a low surrogate not preceded by a high one, fails the whole string.
        if (unit == 0 || IsLowSurrogate(unit)) {
            return std::nullopt;
        }
        if (!IsHighSurrogate(unit)) {
            AppendCodePoint(out, unit);
            continue;
        }
        // A high surrogate at the end or before a non-low unit is lone.
        if (i + 1 == utf16.size() || !IsLowSurrogate(utf16[i + 1])) {
            return std::nullopt;
        }
        const char16_t low = utf16[++i];
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        AppendCodePoint(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
    }
    return out;
}

}  // namespace kestrelia
