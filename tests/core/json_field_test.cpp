#include "core/update/json_field.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(JsonGetString, ReadsTheFirstCompactStringFieldAndDecodesSimpleEscapes) {
    struct Case {
        std::string_view reply;
        std::string_view key;
        std::string_view value;
    };
    const Case cases[] = {
        {R"({"version":"1.2.3"})", "version", "1.2.3"},
        {R"({"version": "1.2.3"})", "version", ""},                    // space after the colon
        {R"({"version" :"1.2.3"})", "version", ""},                    // space before the colon
        {R"({"version":1.2})", "version", ""},                         // not a string
        {R"({"version":2,"x":{"version":"2.1"}})", "version", "2.1"},  // nesting ignored
        {R"({"version":"1","version":"2"})", "version", "1"},          // first one wins
        {R"({"changelog":"Fixed \"crash\"\nFaster"})", "changelog", "Fixed \"crash\"\nFaster"},
        {R"({"u":"a\/b\\c\r\td"})", "u", "a/b\\c\r\td"},
        {R"({"changelog":"caf\u00e9"})", "changelog", R"(caf\u00e9)"},  // \u kept as is
        {R"({"b":"x\by\fz"})", "b", R"(x\by\fz)"},
        {R"({"version":"1.2)", "version", ""},            // never closed
        {R"({"a":"a\")", "a", ""},                        // escaped quote, then end
        {R"({"a":"")", "a", ""},                          // empty value
        {R"({"Version":"1.2.3"})", "version", ""},        // keys are case-sensitive
        {R"({"min_version":"1.0"})", "version", ""},      // tail of a longer key
        {"{\"n\":\"caf\xC3\xA9\"}", "n", "caf\xC3\xA9"},  // raw UTF-8 passes through
        {"", "version", ""},
        {R"("v":")", "v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(JsonGetString(c.reply, c.key), c.value);
    }
}

TEST(JsonGetString, ValueMayHoldNulBytesAndStopsAtTheReplyLength) {
    const std::string reply("{\"k\":\"a\0b\"}trailing", 20);
    EXPECT_EQ(JsonGetString(reply, "k"), std::string("a\0b", 3));
    EXPECT_EQ(JsonGetString(std::string_view(reply).substr(0, 9), "k"), "");
}

TEST(JsonGetBool, IsTrueOnlyForTheFourBytesTrueRightAfterTheColon) {
    struct Case {
        std::string_view reply;
        bool value;
    };
    const Case cases[] = {
        {R"({"available":true})", true},
        {R"({"available":trueish})", true},  // bytes after the four are not looked at
        {R"({"available": true})", false},
        {R"({"available":"true"})", false},
        {R"({"available":True})", false},
        {R"({"available":1})", false},
        {R"({"available":false})", false},
        {R"({"available":tru)", false},
        {R"({"other":true})", false},
        {R"({"available":false,"x":{"available":true}})", false},  // first occurrence decides
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(JsonGetBool(c.reply, "available"), c.value);
    }
}

}  // namespace
}  // namespace kestrelia
