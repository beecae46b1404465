#include "core/update/utf8.h"

#include <cstdint>

namespace kestrelia {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Continuation bytes that a lead byte announces; 0 for bytes that cannot
// start a sequence (continuation bytes, the overlong leads C0 and C1, F5..FF).
int TrailCount(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return 0;
}

void AppendCodePoint(std::u16string& out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

}  // namespace

// The system converter checks a sequence byte by byte. A byte that is not a
// continuation ends it before that byte. Once the first continuation byte is
// in, an overlong form or a surrogate is known and ends it after that byte;
// a four-byte value past U+10FFFF is known at the second continuation byte
// and ends it before that byte. Whatever a broken sequence took becomes one
// U+FFFD, and decoding goes on with the next byte.
std::u16string DecodeUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size() && utf8[i] != '\0') {
        const uint8_t lead = static_cast<uint8_t>(utf8[i++]);
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        const int trailCount = TrailCount(lead);
        if (trailCount == 0) {
            out.push_back(kReplacement);
            continue;
        }

        uint32_t value = lead & (0x3F >> trailCount);
        bool complete = true;
        for (int trail = 1; trail <= trailCount; ++trail) {
            const uint8_t byte = i < utf8.size() ? static_cast<uint8_t>(utf8[i]) : 0;
            if (!IsContinuation(byte)) {
                complete = false;
                break;
            }
            const uint32_t extended = (value << 6) | (byte & 0x3F);
            if (trailCount == 3 && trail == 2 && extended >= (0x110000 >> 6)) {
                complete = false;  // past U+10FFFF; this byte starts afresh
                break;
            }
            value = extended;
            ++i;
            if (trail == 1 && trailCount == 2 &&
                (value < (0x800 >> 6) || (value >= (0xD800 >> 6) && value <= (0xDFFF >> 6)))) {
                complete = false;  // overlong three-byte form or a surrogate
                break;
            }
            if (trail == 1 && trailCount == 3 && value < (0x10000 >> 12)) {
                complete = false;  // overlong four-byte form
                break;
            }
        }
        if (complete) {
            AppendCodePoint(out, value);
        } else {
            out.push_back(kReplacement);
        }
    }
    return out;
}

}  // namespace kestrelia
