#include "core/update/utf8.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

struct Utf8Case {
    std::string_view name;
    std::string_view utf8;
    std::u16string_view utf16;
};

// One table for both conversions: the portable decoder, and Utf8ToWide, which
// in the Windows build is the system's own converter.
const Utf8Case kCases[] = {
    {"empty", "", u""},
    {"ascii", "1.2.0", u"1.2.0"},
    {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
    {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
    {"four-byte", "\xF0\x9F\x8E\xA5", u"\U0001F3A5"},
    {"stops at NUL", std::string_view("ab\0cd", 5), u"ab"},
    {"stray continuation", "a\x80z", u"a\uFFFDz"},
    {"invalid byte", "a\xFFz", u"a\uFFFDz"},
    {"truncated before ascii", "\xE2\x82z", u"\uFFFDz"},
    {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
    {"overlong two-byte", "\xC0\xAFz", u"\uFFFD\uFFFDz"},
    {"overlong three-byte", "\xE0\x80\x80z", u"\uFFFD\uFFFDz"},
    {"encoded surrogate", "\xED\xA0\x80z", u"\uFFFD\uFFFDz"},
    {"past U+10FFFF", "\xF4\x90\x80\x80z", u"\uFFFD\uFFFD\uFFFDz"},
    {"lead past F4", "\xF5\x80z", u"\uFFFD\uFFFDz"},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
};

TEST(Utf8, PortableDecoderConvertsLikeTheSystem) {
    for (const Utf8Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeUtf8(c.utf8), c.utf16);
    }
}

TEST(Utf8, Utf8ToWideConvertsTheSameTable) {
    for (const Utf8Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16);
    }
}

// Every sequence of up to four bytes that starts with a non-ASCII byte, with
// the continuation positions drawn from the bytes around the valid ranges:
// in the Windows build this pins the portable decoder to the system's own
// handling of every kind of ill-formed input. The padding keeps sequences
// clear of the end of the text, where Wine's converter swallows the rest of
// the text into one U+FFFD instead of going on after the broken sequence.
TEST(Utf8, PortableDecoderAgreesWithUtf8ToWideOnShortSequences) {
    const uint8_t trails[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                              0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xFF};
    int mismatches = 0;
    auto check = [&](std::string bytes) {
        bytes += "zzz";
        if (DecodeUtf8(bytes) != Utf8ToWide(bytes) && ++mismatches <= 10) {
            std::string hex;
            for (unsigned char b : bytes) {
                hex += ::testing::PrintToString(static_cast<int>(b)) + " ";
            }
            ADD_FAILURE() << "differs for bytes " << hex;
        }
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (uint8_t second : trails) {
            check({static_cast<char>(lead), static_cast<char>(second)});
            for (uint8_t third : trails) {
                check(
                    {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
                for (uint8_t fourth : trails) {
                    check({static_cast<char>(lead), static_cast<char>(second),
                           static_cast<char>(third), static_cast<char>(fourth)});
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kestrelia
