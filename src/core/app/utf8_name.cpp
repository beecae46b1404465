/*
 * Checks byte strings as UTF-8 and makes them printable. SequenceLength measures the one sequence
 * at a given position, returning 0 for any malformed one; IsWellFormedUtf8 walks the whole string
 * with it, and ShowableBytes uses it to copy valid sequences and printable ASCII while escaping
 * every other byte.
 */
#include "core/app/utf8_name.h"

#include <cstdint>

namespace kestrelia {

namespace {

// The length of the well-formed sequence that starts at bytes[at], or 0.
size_t SequenceLength(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;   // the bounds of the second byte rule out overlongs,
    uint8_t high = 0xBF;  // surrogates and values past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs a second byte of A0 or more to rule out overlong forms; ED stops at 9F so
        // surrogates are excluded.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs 90 or more to rule out overlong forms; F4 stops at 8F so nothing passes
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The remaining length is checked before any continuation byte is read, so a sequence cut off
    // at the end gives 0 instead of reading past it.
    if (bytes.size() - at < length || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = SequenceLength(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string ShowableBytes(std::string_view bytes) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<uint8_t>(bytes[at]);
        const size_t length = SequenceLength(bytes, at);
        // A malformed sequence escapes only its first byte and resumes at the next, e.g. C3
        // followed by 41 gives \xC3 then A.
        if (length > 1 || (length == 1 && lead >= 0x20 && lead != 0x7F)) {
            shown.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        shown += "\\x";
        shown += kHex[lead >> 4];
        shown += kHex[lead & 0xF];
        ++at;
    }
    return shown;
}

}  // namespace kestrelia
