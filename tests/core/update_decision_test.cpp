/*
 * Checks DecideUpdate, which reads the server's JSON reply, returns whether to offer an update
 * and, when it does, fills UpdateInfo with UTF-16 text. Also checks AcknowledgedVersionPrefix,
 * which limits a stored acknowledged version to the part compared against the offer.
 */
#include "core/update/update_decision.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

constexpr std::string_view kOffer =
    R"({"available":true,"version":"1.2.0","changelog":"Faster\nSmaller","download_url":"https://example.test/Setup.exe"})";

TEST(DecideUpdate, OffersANewerVersionUnlessItWasAcknowledged) {
    struct Case {
        std::string_view reply;
        std::u16string_view acknowledged;
        bool offered;
    };
    // The acknowledged version suppresses an offer only on an exact textual match. "available"
    // must be followed directly by true, and a reply with no version, an empty version or text
    // that is not JSON offers nothing.
    const Case cases[] = {
        {kOffer, u"", true},
        {kOffer, u"1.2.0", false},
        {kOffer, u"1.1.0", true},
        {kOffer, u"1.3.0", true},   // only equality suppresses the offer
        {kOffer, u"1.2", true},     // texts differ although the numbers match
        {kOffer, u"1.2.0 ", true},  // nothing is trimmed
        {R"({"available":false,"version":"1.2.0"})", u"", false},
        {R"({"available": true,"version":"1.2.0"})", u"", false},
        {R"({"version":"1.2.0"})", u"", false},
        {R"({"available":true})", u"", false},
        {R"({"available":true,"version":""})", u"", false},
        {R"({"available":true,"version":"1.0.0"})", u"", false},
        {R"({"available":true,"version":"1.2.0"})", u"", true},  // no URL still offers
        {"<html>500 Internal Server Error</html>", u"", false},
        {"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        UpdateInfo info;
        EXPECT_EQ(DecideUpdate(c.reply, c.acknowledged, info), c.offered);
    }
}

// UTF-8 in the reply comes back as UTF-16 and the JSON \n escape becomes a newline. An absent
// download_url leaves the URL empty.
TEST(DecideUpdate, FillsTheThreeFieldsAsUtf16) {
    UpdateInfo info;
    ASSERT_TRUE(DecideUpdate(
        "{\"available\":true,\"version\":\"1.2.0\",\"changelog\":\"Caf\xC3\xA9\\nFix\"}", u"",
        info));
    EXPECT_EQ(info.version, u"1.2.0");
    EXPECT_EQ(info.changelog, u"Caf\u00E9\nFix");
    EXPECT_EQ(info.downloadUrl, u"");
}

TEST(AcknowledgedVersionPrefix, ReadsUpToTheFirstNulWithinTheBuffer) {
    const std::u16string longValue(70, u'9');
    struct Case {
        std::u16string_view stored;
        std::u16string_view compared;
    };
    // A NUL inside the stored text ends it, so the trailing data is never compared, and an empty
    // value stays empty.
    const Case cases[] = {
        {u"1.2.0", u"1.2.0"},
        {std::u16string_view(u"1.2.0\0junk", 10), u"1.2.0"},
        {longValue, std::u16string_view(longValue).substr(0, 64)},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AcknowledgedVersionPrefix(c.stored), c.compared);
    }

    // An overlong acknowledged value is compared by what fits: its first 64 units.
    const std::string offered = "{\"available\":true,\"version\":\"" + std::string(64, '9') + "\"}";
    UpdateInfo info;
    // Sixty-four nines offered equal that 64-unit prefix exactly, so no offer is made.
    EXPECT_FALSE(DecideUpdate(offered, longValue, info));
}

}  // namespace
}  // namespace kestrelia
