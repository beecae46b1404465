// Which requests go through the system's proxy. The wrapper names the
// reference server as the proxy, and the requests name a host that never
// resolves: only a request sent through the proxy can be answered.
#include <gtest/gtest.h>

#include "update_test_server.h"
#include "win32/update/winhttp_client.h"

namespace kestrelia {
namespace {

class IgnoringListener final : public DownloadListener {
  public:
    void onProgress(uint64_t, uint64_t) override {}
};

class DiscardingSink final : public DownloadSink {
  public:
    bool write(const uint8_t*, size_t) override { return true; }
};

TEST(WinHttpProxy, TheCheckGoesThroughTheSystemProxy) {
    const test_support::UpdateTestServer server;
    const std::string digest = WinHttpClient().getText(u"http://nowhere.invalid/installer/sha256");
    EXPECT_EQ(digest, WinHttpClient().getText(server.url(u"/installer/sha256")));
    EXPECT_EQ(digest.size(), 64u);
}

// On a network that lets only its proxy through, a download that went
// around it would fail every offer the check found.
TEST(WinHttpProxy, TheDownloadDoesToo) {
    DiscardingSink sink;
    IgnoringListener listener;
    CancelToken cancel;
    const TransferResult result =
        WinHttpClient().download(u"http://nowhere.invalid/installer/whole", sink, listener, cancel);
    EXPECT_EQ(result.error, DownloadError::None);
    EXPECT_EQ(result.httpStatus, 200u);
    EXPECT_EQ(result.receivedBytes, 1024u * 1024u);
}

}  // namespace
}  // namespace kestrelia
