/*
 * Parses dotted version strings into integer lists and compares two of them on their first three
 * entries. ParseVersion splits the text at each dot and reads every piece with WideToInt, which
 * skips leading white space, takes an optional sign and clamps to the 32-bit range. IsNewerVersion
 * parses both strings and compares them entry by entry.
 */
#include "core/update/version.h"

#include <limits>

namespace kestrelia {

namespace {

bool IsWideSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int32_t WideToInt(std::u16string_view piece) {
    size_t i = 0;
    while (i < piece.size() && IsWideSpace(piece[i])) {
        ++i;
    }
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range, so
    // that overlong digit runs clamp instead of overflowing.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i) {
        // Once magnitude passes kLimit (2^31) it stops growing, so any longer digit run still
        // clamps, while "-2147483648" gives exactly INT32_MIN.
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (piece[i] - u'0');
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

ParsedVersion ParseVersion(std::u16string_view text) {
    ParsedVersion numbers;
    size_t pieceStart = 0;
    while (pieceStart < text.size()) {
        size_t stop = text.find(u'.', pieceStart);
        if (stop == std::u16string_view::npos) {
            stop = text.size();
        }
        numbers.push_back(WideToInt(text.substr(pieceStart, stop - pieceStart)));
        // A trailing dot ends the loop without an empty piece, so "1.2." gives 1, 2, then a padded
        // 0; the empty piece in "1..3" reads as 0.
        pieceStart = stop + 1;
    }
    // Padding keeps indexes 0 to 2 valid for IsNewerVersion; empty text yields 0.0.0.
    while (numbers.size() < 3) {
        numbers.push_back(0);
    }
    return numbers;
}

bool IsNewerVersion(std::u16string_view a, std::u16string_view b) {
    const ParsedVersion left = ParseVersion(a);
    const ParsedVersion right = ParseVersion(b);
    for (size_t i = 0; i < 3; ++i) {
        if (left[i] != right[i]) {
            return left[i] > right[i];
        }
    }
    // Equal versions, including "1.2" against "1.2.0", are not newer.
    return false;
}

}  // namespace kestrelia
