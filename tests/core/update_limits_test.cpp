// What the updater takes from outside and bounds: the release notes shown,
// and the address that may replace the update service's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/update/changelog_excerpt.h"
#include "core/update/update_base_override.h"
#include "core/update/update_decision.h"
#include "core/update/update_texts.h"

namespace kestrelia {
namespace {

// Every cut excerpt ends with this single UTF-16 unit.
constexpr char16_t kEllipsis = u'\u2026';

// Low surrogates (DC00 to DFFF) are skipped, so a surrogate pair counts once, while a lone high
// surrogate still counts as one.
size_t CodePoints(std::u16string_view text) {
    size_t count = 0;
    for (const char16_t unit : text) {
        count += (unit < 0xDC00 || unit > 0xDFFF) ? 1 : 0;
    }
    return count;
}

// Every line gets its own newline, so Lines(29, u"x") holds 29 newlines; appending a bare "x"
// makes thirty lines.
std::u16string Lines(size_t count, std::u16string_view line) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i) {
        text += line;
        text += u'\n';
    }
    return text;
}

TEST(ChangelogExcerpt, KeepsNotesThatFitAndCutsTheRestToTheLimitsEndingInAnEllipsis) {
    const std::u16string emoji = u"\U0001F3A5";  // one code point, two units
    std::u16string thousandPairs;
    for (int i = 0; i < 1000; ++i) {
        thousandPairs += emoji;
    }
    struct Case {
        const char* name;
        std::u16string notes;
        std::u16string expected;
    };
    // Worked cut: 2001 units is over the 2000 code point limit, so 1999 are kept and the ellipsis
    // brings the total to 2000; 1000 letters plus 1000 pairs is 3000 units but only 2000 code
    // points, so it fits whole.
    const Case cases[] = {
        {"fits exactly", std::u16string(2000, u'a'), std::u16string(2000, u'a')},
        {"one too many", std::u16string(2001, u'a'), std::u16string(1999, u'a') + kEllipsis},
        {"thirty lines fit", Lines(29, u"x") + u"x", Lines(29, u"x") + u"x"},
        {"a thirty-first line", Lines(31, u"x"), Lines(29, u"x") + u"x" + kEllipsis},
        {"pairs count once", std::u16string(1000, u'a') + thousandPairs,
         std::u16string(1000, u'a') + thousandPairs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangelogExcerpt(c.notes), c.expected);
    }
    // The cut falls between code points: after 1998 units the 1999th code
    // point is a pair, kept whole, not its first half.
    const std::u16string straddling = std::u16string(1998, u'a') + emoji + emoji + emoji;
    EXPECT_EQ(ChangelogExcerpt(straddling), std::u16string(1998, u'a') + emoji + kEllipsis);
    // With "b" as the 1999th code point, the next pair would be the 2000th and leave no room for
    // the ellipsis, so the cut falls before it.
    const std::u16string atTheCut = std::u16string(1998, u'a') + u'b' + emoji + emoji + emoji;
    EXPECT_EQ(ChangelogExcerpt(atTheCut), std::u16string(1998, u'a') + u'b' + kEllipsis);
}

// The sizes that froze the window: 4.3 MB on one line, and 50,000 lines.
TEST(ChangelogExcerpt, TheShownNotesOfHugeRepliesStayWithinTheLimits) {
    // Each appended four-byte UTF-8 sequence decodes to one code point that needs a surrogate
    // pair, so the notes hold 1,075,000 code points on a single line.
    std::string oneLine = R"({"available":true,"version":"9.0.0","changelog":")";
    for (int i = 0; i < 4'300'000 / 4; ++i) {
        oneLine += "\xF0\x9F\x8E\xA5";
    }
    oneLine += R"("})";
    std::string manyLines = R"({"available":true,"version":"9.0.0","changelog":")";
    for (int i = 0; i < 50'000; ++i) {
        // Each line is "café" followed by a JSON-escaped newline, which the reply's decoding turns
        // into a real line break.
        manyLines += "caf\xC3\xA9\\n";
    }
    manyLines += R"("})";
    for (const std::string* reply : {&oneLine, &manyLines}) {
        UpdateInfo info;
        ASSERT_TRUE(DecideUpdate(*reply, u"", info));
        const std::u16string prompt = UpdatePromptText(info);
        // 12 is the length of "What's new:\n", so start falls just past the heading; the notes
        // then run up to the closing instruction.
        const size_t start = prompt.find(u"What's new:\n") + 12;
        const std::u16string shown = prompt.substr(start, prompt.rfind(u"\n\nClick OK") - start);
        EXPECT_LE(CodePoints(shown), kChangelogMaxCodePoints);
        // Thirty lines have at most 29 newlines between them.
        EXPECT_LE(std::count(shown.begin(), shown.end(), u'\n'), 29);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), kEllipsis);
        // No half of a pair is left before the ellipsis.
        const char16_t beforeEllipsis = shown[shown.size() - 2];
        // D800 to DBFF is the high half of a pair, which must never be stranded before the
        // ellipsis.
        EXPECT_FALSE(beforeEllipsis >= 0xD800 && beforeEllipsis <= 0xDBFF);
    }
}

TEST(ChooseUpdateBase, AcceptsHttpsAnywhereAndPlainHttpOnlyToLoopback) {
    const std::u16string_view accepted[] = {
        u"https://staging.kestrelia.app",
        u"HTTPS://updates.example.org:8443/base/",
        u"http://127.0.0.1:8080",
        u"http://127.0.0.1",
        u"http://127.255.3.4:1/stage?x=1",
        u"HTTP://127.0.0.1:65535/",
        u"http://[::1]:8080/",
        u"http://[::1]",
    };
    for (const std::u16string_view value : accepted) {
        SCOPED_TRACE(std::string(value.begin(), value.end()));
        // Each accepted value is kept exactly as written, case and path included, with no
        // complaint.
        const UpdateBaseOverride choice = ChooseUpdateBase(value);
        EXPECT_EQ(choice.base, value);
        EXPECT_EQ(choice.complaint, "");
    }
    const std::u16string_view refused[] = {
        u"http://updates.example.org",
        u"http://192.168.1.10:8080",
        u"http://localhost:8080",
        u"http://127.0.0.1.evil.example/",
        u"http://127.0.0.1@evil.example/",
        u"http://127.0.0.1:80@evil.example/",
        u"http://127.0.0.1\\@evil.example/",
        u"http://127.1:8080/",
        u"http://0x7f.0.0.1/",
        u"http://0127.0.0.1/",
        u"http://127.0.0.1:0/",
        u"http://127.0.0.1:65536/",
        u"http://127.0.0.1:/",
        u"http://[::1]x/",
        u"http://[::ffff:127.0.0.1]/",
        u"http://",
        u"https://",
        u"ftp://127.0.0.1/",
        u"127.0.0.1:8080",
    };
    for (const std::u16string_view value : refused) {
        SCOPED_TRACE(std::string(value.begin(), value.end()));
        // Every refused value drops the override entirely, leaving an empty base.
        const UpdateBaseOverride choice = ChooseUpdateBase(value);
        EXPECT_EQ(choice.base, u"");
        EXPECT_NE(choice.complaint, "");
        // The complaint has to fit on one line.
        EXPECT_EQ(choice.complaint.find('\n'), std::string::npos);
        // Refused, the check goes to the service itself.
        EXPECT_EQ(UpdateCheckUrl(choice.base), u"https://kestrelia.app/api/version/latest");
    }
    // An empty value is not refused: there is no override and nothing to complain about.
    EXPECT_EQ(ChooseUpdateBase(u"").base, u"");
    EXPECT_EQ(ChooseUpdateBase(u"").complaint, "");
}

}  // namespace
}  // namespace kestrelia
