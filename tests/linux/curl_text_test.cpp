// CurlHttpClient::getText against the reference update server and against
// peers that refuse, hang up or are never to be reached.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "core/update/sha256.h"
#include "http_test_support.h"
#include "linux/update/curl_http_client.h"
#include "loopback_peer.h"
#include "update_server_process.h"

namespace kestrelia {
namespace {

using test_support::LoopbackPeer;
using test_support::UpdateServerProcess;

constexpr size_t kInstallerBytes = 1024 * 1024;

class CurlTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ClearProxyEnvironment();
        server_ = UpdateServerProcess::Start();
        ASSERT_NE(server_, nullptr) << "the reference update server did not start";
    }

    std::unique_ptr<UpdateServerProcess> server_;
    CurlHttpClient client_;
};

TEST_F(CurlTextTest, RepliesComeBackByteForByteAndFreshEachTime) {
    const std::string replies[] = {
        R"({"available":true,"version":"1.2.0","changelog":"Faster","download_url":"https://kestrelia.app/dl"})",
        "{ \"available\" : false }\n",
        R"({"changelog":"Line one\nLine \"two\" \u00e9","version":"1.0.1"})",
        "{\"changelog\":\"caf\xC3\xA9 \xF0\x9F\x8E\xA5\"}",
    };
    for (const std::string& reply : replies) {
        server_->setReply(reply);
        EXPECT_EQ(client_.getText(server_->url("/api/version/latest")), reply);
    }
}

TEST_F(CurlTextTest, ErrorPagesComeBackAsText) {
    server_->setReply("HTTP 500\n<html><body>Internal error</body></html>\n");
    EXPECT_EQ(client_.getText(server_->url("/api/version/latest")),
              "<html><body>Internal error</body></html>\n");
    EXPECT_NE(client_.getText(server_->url("/installer/missing")).find("Not Found"),
              std::string::npos);
}

TEST_F(CurlTextTest, BodiesInManyPiecesAreTheirExactConcatenation) {
    const std::optional<Sha256Digest> expected =
        ParseSha256Hex(client_.getText(server_->url("/installer/sha256")));
    ASSERT_TRUE(expected.has_value());
    CurlHttpClient roomy(ReplyLimits{kInstallerBytes, std::chrono::seconds(60)});
    for (const char* path :
         {"/installer/whole", "/installer/chunked", "/redirect/installer/whole"}) {
        SCOPED_TRACE(path);
        const std::string body = roomy.getText(server_->url(path));
        ASSERT_EQ(body.size(), kInstallerBytes);
        Sha256 hash;
        hash.update(body.data(), body.size());
        EXPECT_EQ(hash.finish(), *expected);
    }
}

// A reply cut short could still hold a download URL but not the checksum
// that followed it; it counts as no reply.
TEST_F(CurlTextTest, BodiesCutShortGiveNothing) {
    EXPECT_EQ(client_.getText(server_->url("/installer/truncated")), "");
    EXPECT_EQ(client_.getText(server_->url("/installer/chunked-truncated")), "");
}

// A reply is read up to 64 KiB, whether its length is announced or not.
TEST_F(CurlTextTest, RepliesPastTheLimitGiveNothing) {
    const std::string prefix = R"({"available":true,"version":"1.2.0","changelog":")";
    const std::string atTheLimit = prefix + std::string(65536 - prefix.size() - 2, 'x') + "\"}";
    ASSERT_EQ(atTheLimit.size(), ReplyLimits{}.maxBytes);
    server_->setReply(atTheLimit);
    EXPECT_EQ(client_.getText(server_->url("/api/version/latest")), atTheLimit);
    server_->setReply(atTheLimit + " ");
    for (const char* path : {"/api/version/latest", "/api/version/oversized"}) {
        const std::string text = client_.getText(server_->url(path));
        EXPECT_TRUE(text.empty()) << path << " gave " << text.size() << " bytes";
    }
}

// The server sends a byte every quarter second and never ends; the check
// ends at its overall deadline (made short here) however steadily bytes come.
TEST_F(CurlTextTest, AReplyThatNeverEndsIsGivenUpAtTheDeadline) {
    CurlHttpClient client(ReplyLimits{65536, std::chrono::seconds(1)});
    auto text = std::async(std::launch::async,
                           [&] { return client.getText(server_->url("/api/version/trickle")); });
    // Without a deadline the server's own limit of 120 s would end it.
    ASSERT_EQ(text.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(text.get(), "");
}

TEST_F(CurlTextTest, TheProxyFromTheEnvironmentIsUsed) {
    server_->setReply(R"({"available":false})");
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server_->port());
    setenv("http_proxy", proxy.c_str(), 1);
    // Only the proxy knows this host; the server answers by path.
    const std::string text =
        client_.getText(u"http://updates.kestrelia-test.invalid/api/version/latest");
    unsetenv("http_proxy");
    EXPECT_EQ(text, R"({"available":false})");
}

TEST(CurlText, UnreachableOrSilentServersGiveNothing) {
    test_support::ClearProxyEnvironment();
    CurlHttpClient client;
    const LoopbackPeer refusing(LoopbackPeer::Behaviour::Refuse);
    const LoopbackPeer hangingUp(LoopbackPeer::Behaviour::HangUp);
    ASSERT_NE(refusing.port(), 0);
    ASSERT_NE(hangingUp.port(), 0);
    EXPECT_EQ(client.getText(refusing.url("/api/version/latest")), "");
    EXPECT_EQ(client.getText(hangingUp.url("/api/version/latest")), "");
    // The request that did go out is a plain GET with the updater's name.
    const std::string request = hangingUp.lastRequest();
    EXPECT_EQ(request.rfind("GET /api/version/latest HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Kestrelia-Updater/1.0\r\n"), std::string::npos)
        << request;
}

TEST(CurlText, UrlsThatAreNotAbsoluteHttpAreNeverFetched) {
    test_support::ClearProxyEnvironment();
    CurlHttpClient client;
    const LoopbackPeer peer(LoopbackPeer::Behaviour::HangUp);
    ASSERT_NE(peer.port(), 0);
    for (const std::u16string& url : test_support::UnfetchableUrls(peer.port())) {
        SCOPED_TRACE(std::string(url.begin(), url.end()));
        EXPECT_EQ(client.getText(url), "");
        EXPECT_EQ(peer.connectionsAccepted(), 0);
    }
}

}  // namespace
}  // namespace kestrelia
