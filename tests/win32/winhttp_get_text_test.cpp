// WinHttpClient::getText against the reference update server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "core/update/sha256.h"
#include "update_test_server.h"
#include "update_test_sockets.h"
#include "win32/update/winhttp_client.h"

namespace kestrelia {
namespace {

using test_support::PlainHttpListener;
using test_support::RefusingPort;
using test_support::UpdateTestServer;

std::optional<Sha256Digest> DigestOf(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finish();
}

std::u16string PortUrl(const char16_t* scheme, uint16_t port, std::u16string_view path) {
    const std::string digits = std::to_string(port);
    std::u16string url = scheme;
    url += u"://127.0.0.1:";
    url.append(digits.begin(), digits.end());
    url += path;
    return url;
}

TEST(WinHttpGetText, ReturnsABodyOfManyReadsAsTheirExactConcatenation) {
    const UpdateTestServer server;
    WinHttpClient client(ReplyLimits{1024 * 1024, std::chrono::seconds(60)});
    const std::optional<Sha256Digest> expected =
        ParseSha256Hex(client.getText(server.url(u"/installer/sha256")));
    ASSERT_TRUE(expected);
    // Sent in 64 KiB writes, with and without a length, and behind a redirect.
    for (const char16_t* path :
         {u"/installer/whole", u"/installer/chunked", u"/redirect/installer/whole"}) {
        SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
        const std::string body = client.getText(server.url(path));
        EXPECT_EQ(body.size(), 1024u * 1024u);
        EXPECT_EQ(DigestOf(body), expected);
    }
}

// A reply is read up to 64 KiB, whether its length is announced or not.
TEST(WinHttpGetText, RepliesPastTheLimitGiveNothing) {
    const UpdateTestServer server;
    const std::string prefix = R"({"available":true,"version":"1.2.0","changelog":")";
    const std::string atTheLimit = prefix + std::string(65536 - prefix.size() - 2, 'x') + "\"}";
    ASSERT_EQ(atTheLimit.size(), ReplyLimits{}.maxBytes);
    server.setReply(atTheLimit);
    EXPECT_EQ(WinHttpClient().getText(server.url(u"/api/version/latest")), atTheLimit);
    server.setReply(atTheLimit + " ");
    for (const char16_t* path : {u"/api/version/latest", u"/api/version/oversized"}) {
        const std::string text = WinHttpClient().getText(server.url(path));
        EXPECT_TRUE(text.empty()) << text.size() << " bytes";
    }
}

// The server sends a byte every quarter second and never ends; the check
// ends at its overall deadline (made short here) however steadily bytes come.
TEST(WinHttpGetText, AReplyThatNeverEndsIsGivenUpAtTheDeadline) {
    const UpdateTestServer server;
    WinHttpClient client(ReplyLimits{65536, std::chrono::seconds(1)});
    auto text = std::async(std::launch::async,
                           [&] { return client.getText(server.url(u"/api/version/trickle")); });
    // Without a deadline the server's own limit of 120 s would end it.
    ASSERT_EQ(text.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(text.get(), "");
}

TEST(WinHttpGetText, ReturnsTheReplyBytesUndecoded) {
    const UpdateTestServer server;
    // A NUL and UTF-8 in the middle: the body is bytes, not text.
    const std::string reply =
        std::string("{\"available\":true,\"version\":\"1.2.0\"}\0", 38) + "\xC3\xA9t\xC3\xA9\n";
    server.setReply(reply);
    EXPECT_EQ(WinHttpClient().getText(server.url(u"/api/version/latest")), reply);
}

TEST(WinHttpGetText, ReturnsTheBodyOfAnErrorStatus) {
    const UpdateTestServer server;
    WinHttpClient client;
    EXPECT_NE(client.getText(server.url(u"/installer/missing")).find("<h1>Not Found</h1>"),
              std::string::npos);
    server.setReply("HTTP 500\n<html>broken</html>");
    EXPECT_EQ(client.getText(server.url(u"/api/version/latest")), "<html>broken</html>");
}

TEST(WinHttpGetText, IsEmptyWhenTheUrlCannotBeSplit) {
    const UpdateTestServer server;
    const std::u16string portText = server.url(u"").substr(7);  // "127.0.0.1:<port>"
    const std::u16string pathPrefix = u"/installer/missing/";
    const auto pathOfUnits = [&](size_t units) {
        return pathPrefix + std::u16string(units - pathPrefix.size(), u'p');
    };
    // The longest path that fits: the server's page comes back.
    EXPECT_NE(WinHttpClient().getText(server.url(pathOfUnits(511))), "");
    // A lenient split would take the third and fourth to the live server,
    // which answers both with a page; the fourth's path and the fifth's host
    // are each one unit too long for the split's fixed buffers.
    const std::u16string urls[] = {
        u"not a url",
        u"/api/version/latest",
        portText + u"/api/version/latest",
        server.url(pathOfUnits(512)),
        u"http://" + std::u16string(256, u'h') + u"/api/version/latest",
    };
    for (const std::u16string& url : urls) {
        SCOPED_TRACE(std::string(url.begin(), url.begin() + std::min<size_t>(url.size(), 60)));
        EXPECT_EQ(WinHttpClient().getText(url), "");
    }
}

TEST(WinHttpGetText, IsEmptyWhenNothingAnswersOrTheAnswerIsNotTls) {
    const RefusingPort refusing;
    const PlainHttpListener plain;
    WinHttpClient client;
    EXPECT_EQ(client.getText(PortUrl(u"http", refusing.port(), u"/api/version/latest")), "");
    // The same listener answers plain HTTP, so only the secure flag that the
    // https scheme sets can make the second request fail.
    EXPECT_EQ(client.getText(PortUrl(u"http", plain.port(), u"/")), "plain");
    EXPECT_EQ(client.getText(PortUrl(u"https", plain.port(), u"/")), "");
}

}  // namespace
}  // namespace kestrelia
