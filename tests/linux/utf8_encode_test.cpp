/*
 * Checks that EncodeUtf8Exactly turns well-formed UTF-16 into UTF-8, and yields nullopt for lone
 * or misordered surrogates and for an embedded zero unit.
 */
#include "linux/update/utf8_encode.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(EncodeUtf8Exactly, EveryWellFormedTextAndNothingElse) {
    const std::pair<std::u16string, std::optional<std::string>> cases[] = {
        {u"", ""},
        {u"https://kestrelia.app/dl", "https://kestrelia.app/dl"},
        {u"\u00e9\u07ff\u0800\uffff", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U0001F3A5\U0010FFFF", "\xF0\x9F\x8E\xA5\xF4\x8F\xBF\xBF"},
        {u"a\xD800", std::nullopt},
        {u"\xD800z", std::nullopt},
        {u"\xDC00", std::nullopt},
        {u"\xDBFF\xDBFF\xDC00", std::nullopt},
        {std::u16string(u"a\0b", 3), std::nullopt},
    };
    for (const auto& [utf16, utf8] : cases) {
        // Printing the input names the failing case even when it expects nullopt.
        EXPECT_EQ(EncodeUtf8Exactly(utf16), utf8) << ::testing::PrintToString(utf16);
    }
}

}  // namespace
}  // namespace kestrelia
