// CurlHttpClient::download against the reference update server, judged the
// way the program judges it: through RunDownload and the core's outcome.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "http_test_support.h"
#include "linux/update/curl_http_client.h"
#include "loopback_peer.h"
#include "update_server_process.h"

namespace kestrelia {
namespace {

using test_support::LoopbackPeer;
using test_support::MemorySink;
using test_support::ProgressRecorder;
using test_support::UpdateServerProcess;

// Size of the server's whole installer; kTruncatedBytes is how much the cut-short endpoints send
// before ending.
constexpr uint64_t kInstallerBytes = 1024 * 1024;
constexpr uint64_t kTruncatedBytes = 100 * 1024;

// Keeps what the client reported, beside the outcome the core made of it.
class RecordingClient final : public HttpClient {
  public:
    std::string getText(const std::u16string& url) override { return inner_.getText(url); }
    TransferResult download(const std::u16string& url, DownloadSink& sink,
                            DownloadListener& listener, CancelToken& cancel) override {
        // Overwritten on every call, so transfer holds only the latest download.
        transfer = inner_.download(url, sink, listener, cancel);
        return transfer;
    }

    TransferResult transfer;

  private:
    CurlHttpClient inner_;
};

class CurlDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears any proxy from the environment so the loopback requests go straight to the
        // server.
        test_support::ClearProxyEnvironment();
        server_ = UpdateServerProcess::Start();
        ASSERT_NE(server_, nullptr) << "the reference update server did not start";
        // The digest from the server's sha256 path is passed to the cases that check the body.
        digest_ = ParseSha256Hex(client_.getText(server_->url("/installer/sha256")));
        ASSERT_TRUE(digest_.has_value());
    }

    std::unique_ptr<UpdateServerProcess> server_;
    RecordingClient client_;
    std::optional<Sha256Digest> digest_;
};

TEST_F(CurlDownloadTest, OutcomesOfTheServersInstallers) {
    struct Case {
        const char* path;
        bool checksum;
        DownloadError error;  // None: succeeded
        uint64_t receivedBytes;
        std::optional<uint64_t> announcedBytes;
    };
    // An empty reply announces 0 bytes and gets NothingReceived, which is a different error from a
    // missing one (HttpStatus).
    const Case cases[] = {
        {"/installer/whole", true, DownloadError::None, kInstallerBytes, kInstallerBytes},
        {"/installer/whole", false, DownloadError::None, kInstallerBytes, kInstallerBytes},
        {"/installer/chunked", true, DownloadError::None, kInstallerBytes, std::nullopt},
        {"/redirect/installer/whole", true, DownloadError::None, kInstallerBytes, kInstallerBytes},
        {"/installer/truncated", false, DownloadError::Incomplete, kTruncatedBytes,
         kInstallerBytes},
        {"/installer/chunked-truncated", false, DownloadError::Incomplete, kTruncatedBytes,
         std::nullopt},
        // A length past 64 bits is one libcurl cannot use; the body it then
        // reads to the connection's end cannot be shown to be whole.
        {"/installer/overflowing-length", false, DownloadError::Incomplete, kTruncatedBytes,
         std::nullopt},
        {"/installer/damaged", true, DownloadError::ChecksumMismatch, kInstallerBytes,
         kInstallerBytes},
        {"/installer/missing", false, DownloadError::HttpStatus, 0, std::nullopt},
        {"/installer/empty", false, DownloadError::NothingReceived, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.checksum ? " with checksum" : ""));
        MemorySink sink;
        ProgressRecorder progress;
        CancelToken cancel;
        // A case without a checksum passes nullopt, so RunDownload verifies nothing, even for a
        // body that would not match.
        const DownloadOutcome outcome =
            RunDownload(client_, server_->url(c.path), c.checksum ? digest_ : std::nullopt, sink,
                        progress, cancel);
        EXPECT_EQ(outcome.end,
                  c.error == DownloadError::None ? DownloadEnd::Succeeded : DownloadEnd::Failed);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(client_.transfer.receivedBytes, c.receivedBytes);
        EXPECT_EQ(client_.transfer.announcedBytes, c.announcedBytes);
        EXPECT_EQ(sink.bytes.size(), c.receivedBytes);
        // Progress only ever grows and ends on what was stored.
        for (size_t i = 1; i < progress.calls.size(); ++i) {
            // Strictly greater: reporting the same count twice fails too.
            EXPECT_GT(progress.calls[i].first, progress.calls[i - 1].first);
        }
        if (c.receivedBytes > 0) {
            ASSERT_FALSE(progress.calls.empty());
            // With no announced length the last call pairs the received bytes with 0; for the
            // chunked installer that is (1048576, 0).
            EXPECT_EQ(progress.calls.back(),
                      std::make_pair(c.receivedBytes, c.announcedBytes.value_or(0)));
        } else {
            EXPECT_TRUE(progress.calls.empty());
        }
    }
}

TEST_F(CurlDownloadTest, AnErrorStatusIsReportedWithItsCode) {
    MemorySink sink;
    ProgressRecorder progress;
    CancelToken cancel;
    const DownloadOutcome outcome =
        RunDownload(client_, server_->url("/installer/missing"), digest_, sink, progress, cancel);
    EXPECT_EQ(client_.transfer.httpStatus, 404u);
    EXPECT_EQ(outcome.failureText, u"Server returned HTTP 404. Check the download URL.");
}

TEST_F(CurlDownloadTest, AFailedWriteStopsTheTransfer) {
    // The sink refuses its third write, and the test expects no fourth write to follow.
    MemorySink sink(/*failOnWrite=*/3);
    ProgressRecorder progress;
    CancelToken cancel;
    const DownloadOutcome outcome =
        RunDownload(client_, server_->url("/installer/whole"), digest_, sink, progress, cancel);
    EXPECT_EQ(outcome.error, DownloadError::CannotWriteFile);
    EXPECT_EQ(sink.writes, 3) << "the client went on writing after a refused write";
    // The received count must equal what the sink stored, not what the server sent.
    EXPECT_EQ(client_.transfer.receivedBytes, sink.bytes.size());
    EXPECT_LT(client_.transfer.receivedBytes, kInstallerBytes);
}

TEST(CurlDownload, FailuresBeforeAnyResponse) {
    test_support::ClearProxyEnvironment();
    CurlHttpClient client;
    const LoopbackPeer refusing(LoopbackPeer::Behaviour::Refuse);
    const LoopbackPeer hangingUp(LoopbackPeer::Behaviour::HangUp);
    // Refused connections and connections hung up before a reply map to different errors, and
    // neither has an HTTP status.
    const std::pair<const LoopbackPeer*, DownloadError> cases[] = {
        {&refusing, DownloadError::ConnectFailed},
        {&hangingUp, DownloadError::NoResponse},
    };
    for (const auto& [peer, error] : cases) {
        ASSERT_NE(peer->port(), 0);
        MemorySink sink;
        ProgressRecorder progress;
        CancelToken cancel;
        const TransferResult result =
            client.download(peer->url("/installer/whole"), sink, progress, cancel);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.httpStatus, 0u);
        EXPECT_EQ(sink.writes, 0);
    }
}

TEST(CurlDownload, UrlsThatAreNotAbsoluteHttpAreInvalidAndNeverFetched) {
    test_support::ClearProxyEnvironment();
    CurlHttpClient client;
    const LoopbackPeer peer(LoopbackPeer::Behaviour::HangUp);
    ASSERT_NE(peer.port(), 0);
    // The peer's own port appears in these URLs, so a connection count of zero shows that none of
    // them was tried.
    for (const std::u16string& url : test_support::UnfetchableUrls(peer.port())) {
        SCOPED_TRACE(std::string(url.begin(), url.end()));
        MemorySink sink;
        ProgressRecorder progress;
        CancelToken cancel;
        EXPECT_EQ(client.download(url, sink, progress, cancel).error, DownloadError::InvalidUrl);
        EXPECT_EQ(sink.writes, 0);
        EXPECT_EQ(peer.connectionsAccepted(), 0);
    }
}

}  // namespace
}  // namespace kestrelia
