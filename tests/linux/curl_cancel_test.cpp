// Cancel ends a download within about a second even when the server has
// stopped sending: libcurl's progress calls go on while nothing arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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

// Generous for a busy machine; the product's promise is about a second.
constexpr auto kCancelBound = std::chrono::seconds(10);
// How long WaitFor waits for the download to reach its stall, which is separate from the bound on
// the cancel itself.
constexpr auto kSetupDeadline = std::chrono::seconds(30);

// Checks the condition every 10 ms and returns true as soon as it holds, or false once the
// deadline has passed.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kSetupDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The core's outcome and the time from cancel() to the end of the download, or to kCancelBound if
// it never ended.
struct Cancelled {
    DownloadOutcome outcome;
    std::chrono::duration<double> afterCancel;
};

// Starts the download on a thread of its own, waits until `stalled` says it
// is stuck, cancels from this thread and times how long the download takes
// to give up.
Cancelled CancelWhenStalled(const std::u16string& url, ProgressRecorder& progress,
                            const std::function<bool()>& stalled) {
    CurlHttpClient client;
    MemorySink sink;
    CancelToken cancel;
    // The lambda captures client, sink, progress and cancel by reference, and all of them outlive
    // download.get() below.
    auto download = std::async(std::launch::async, [&] {
        return RunDownload(client, url, std::nullopt, sink, progress, cancel);
    });
    // EXPECT rather than ASSERT: returning here would leave the future's destructor waiting on a
    // download that nobody had cancelled.
    EXPECT_TRUE(WaitFor(stalled)) << "the download never reached its stall";
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel.cancel();
    // If the download is still running at the bound, download.get() below still blocks until it
    // ends.
    const bool ended = download.wait_for(kCancelBound) == std::future_status::ready;
    const std::chrono::duration<double> afterCancel =
        std::chrono::steady_clock::now() - cancelledAt;
    EXPECT_TRUE(ended) << "cancel did not end the download within " << kCancelBound.count() << " s";
    return {download.get(), afterCancel};
}

TEST(CurlCancel, EndsADownloadWhoseServerStoppedMidBody) {
    test_support::ClearProxyEnvironment();
    const auto server = UpdateServerProcess::Start();
    ASSERT_NE(server, nullptr);
    ProgressRecorder progress;
    const Cancelled result = CancelWhenStalled(server->url("/installer/stall"), progress,
                                               [&] { return progress.lastReceivedBytes > 0; });
    std::printf("cancel of a stalled body took %.3f s\n", result.afterCancel.count());
    EXPECT_EQ(result.outcome.end, DownloadEnd::Cancelled);
    EXPECT_LT(result.afterCancel, kCancelBound);
}

TEST(CurlCancel, EndsADownloadWaitingForItsFirstResponse) {
    test_support::ClearProxyEnvironment();
    // A silent peer takes the request but never answers, so the download is stuck before any
    // response.
    const LoopbackPeer silent(LoopbackPeer::Behaviour::Silent);
    ASSERT_NE(silent.port(), 0);
    ProgressRecorder progress;
    const Cancelled result = CancelWhenStalled(silent.url("/installer/whole"), progress,
                                               [&] { return !silent.lastRequest().empty(); });
    std::printf("cancel while waiting for a response took %.3f s\n", result.afterCancel.count());
    EXPECT_EQ(result.outcome.end, DownloadEnd::Cancelled);
    EXPECT_LT(result.afterCancel, kCancelBound);
}

TEST(CurlCancel, ACancelBeforeTheStartConnectsToNothing) {
    test_support::ClearProxyEnvironment();
    const LoopbackPeer peer(LoopbackPeer::Behaviour::HangUp);
    ASSERT_NE(peer.port(), 0);
    CurlHttpClient client;
    MemorySink sink;
    ProgressRecorder progress;
    CancelToken cancel;
    // Cancelled before download is called, so the client must check the token before connecting. A
    // peer that accepts no connection shows it did.
    cancel.cancel();
    EXPECT_TRUE(client.download(peer.url("/installer/whole"), sink, progress, cancel).cancelled);
    EXPECT_EQ(peer.connectionsAccepted(), 0);
}

}  // namespace
}  // namespace kestrelia
