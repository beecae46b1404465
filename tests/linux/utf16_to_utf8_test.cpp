#include "linux/platform/utf16_to_utf8.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(Utf16ToUtf8, EncodesEveryRangeAndReplacesLoneSurrogates) {
    struct Case {
        std::u16string_view utf16;
        std::string_view utf8;
    };
    const Case cases[] = {
        {u"/home/ann/clip.mp4", "/home/ann/clip.mp4"},
        {u"\u00fc\u00df", "\xC3\xBC\xC3\x9F"},          // two bytes each
        {u"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},  // three bytes each
        {u"\U0001F600", "\xF0\x9F\x98\x80"},            // a surrogate pair
        {u"a\xD83D"
         u"b",
         "a\xEF\xBF\xBD"
         "b"},  // lone high surrogate
        {u"a\xDE00"
         u"b",
         "a\xEF\xBF\xBD"
         "b"},                                          // lone low surrogate
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a pair in the wrong order
        {u"end\xD83D", "end\xEF\xBF\xBD"},              // high surrogate at the end
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

}  // namespace
}  // namespace kestrelia
