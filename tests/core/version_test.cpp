/*
 * These tests check ParseVersion and IsNewerVersion against tables of version strings. Parsing is
 * checked piece by piece, covering leading blanks, signs, text after the digits, empty pieces and
 * clamping. The comparison is checked against a running 1.0.0 and a few other pairs.
 */
#include "core/update/version.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrelia {
namespace {

TEST(ParseVersion, SplitsAtFullStopsAndReadsPiecesLikeWtoi) {
    struct Case {
        std::u16string_view text;
        ParsedVersion parsed;
    };
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    // A piece that does not start with a number reads as 0, so "v2.0.0" gives 0.0.0; "1..5" has an
    // empty middle piece, which also reads as 0.
    const Case cases[] = {
        {u"1.0.1", {1, 0, 1}},
        {u"1.1", {1, 1, 0}},
        {u"2", {2, 0, 0}},
        {u"1.0.1-beta", {1, 0, 1}},
        {u" 2.0.0", {2, 0, 0}},
        {u"1.0.0.7", {1, 0, 0, 7}},
        {u"v2.0.0", {0, 0, 0}},
        {u"1..5", {1, 0, 5}},
        {u"1.", {1, 0, 0}},  // a trailing stop adds no piece
        {u"", {0, 0, 0}},
        {u"\t-3.+4. 5", {-3, 4, 5}},
        {u"99999999999.1", {kMax, 1, 0}},  // clamped, not overflowed
        {u"-99999999999", {kMin, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseVersion(c.text), c.parsed);
    }
}

TEST(IsNewerVersion, ComparesMajorMinorPatchStrictly) {
    struct Case {
        std::u16string_view offered;
        bool newer;
    };
    const Case againstRunning[] = {
        {u"1.0.1", true},   {u"1.1", true},    {u"2", true},        {u"1.0.1-beta", true},
        {u" 2.0.0", true},  {u"1.0.0", false}, {u"1.0.0.7", false}, {u"0.9.9", false},
        {u"v2.0.0", false}, {u"1..5", true},
    };
    for (const Case& c : againstRunning) {
        EXPECT_EQ(IsNewerVersion(c.offered, u"1.0.0"), c.newer)
            << std::string(c.offered.begin(), c.offered.end());
    }
    EXPECT_FALSE(IsNewerVersion(u"1.0.0", u"1.0.1"));
    EXPECT_TRUE(IsNewerVersion(u"1.10.0", u"1.9.9"));
    // "-1" parses to major -1, so 0.0.0 is newer only because the pieces compare as signed
    // numbers.
    EXPECT_TRUE(IsNewerVersion(u"0.0.0", u"-1"));  // signed comparison
}

}  // namespace
}  // namespace kestrelia
