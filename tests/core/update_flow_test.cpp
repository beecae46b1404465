/*
 * These tests drive the updater's flow through fakes that record each call as a line of text, then
 * compare that transcript and the returned end against tables of expected cases. FakeUpdateView
 * plays both the user interface and the store of acknowledged versions, so one object sees the
 * whole order of prompt, download, launch and acknowledgement. FakeHttp and MemoryFile stand in
 * for the network and the temp file when RunDownload is tested. The last tests cover how a cancel
 * token reaches a blocking call and which server the version check asks.
 */
#include "core/update/update_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/update/http_client.h"
#include "core/update/update_check.h"

namespace kestrelia {
namespace {

// Each UTF-16 unit is copied into one char, so the result is only faithful for ASCII; every string
// the fakes record here is ASCII.
std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());  // ASCII here
}

class FakeUpdateView final : public UpdateView, public AcknowledgedVersionStore {
  public:
    bool confirmUpdate(std::u16string_view text) override {
        // Only the first 33 units are kept, exactly "A new version is available: 1.2.0", so the
        // transcript does not depend on the release notes that follow in the prompt.
        calls.push_back("confirm " + Narrow(text.substr(0, 33)));
        return answerOk;
    }
    void showUpdateError(std::u16string_view text) override {
        calls.push_back("error " + Narrow(text));
    }
    void showUpdateFailed(std::u16string_view text) override {
        calls.push_back("failed " + Narrow(text));
    }
    DownloadOutcome runDownload(const std::u16string& url,
                                const std::optional<Sha256Digest>& expected) override {
        // " checked" is added only when an expected digest is passed, so a case can tell a
        // download with a checksum from one without.
        calls.push_back("download " + Narrow(url) + (expected ? " checked" : ""));
        return outcome;
    }
    bool launchInstaller() override {
        calls.push_back("launch");
        return launches;
    }
    void saveAcknowledgedVersion(std::u16string_view version) override {
        calls.push_back("acknowledge " + Narrow(version));
    }

    bool answerOk = true;
    bool launches = true;
    // Defaults to a whole, error-free download, so a case that never sets it still reaches the
    // launch step.
    DownloadOutcome outcome{DownloadEnd::Succeeded, DownloadError::None, {}};
    std::vector<std::string> calls;
};

TEST(RunUpdateFlow, InstallsOnlyAVerifiedWholeDownloadAndAcknowledgesItsVersion) {
    // Sixty-four hex digits, the length of a written-out SHA-256 digest; in the plain http case
    // this checksum is what lets the download go ahead.
    const std::string hex(64, 'f');
    const DownloadOutcome failed{DownloadEnd::Failed, DownloadError::Incomplete, u"Incomplete."};
    const DownloadOutcome cancelled{DownloadEnd::Cancelled, DownloadError::None, {}};
    const DownloadOutcome whole{DownloadEnd::Succeeded, DownloadError::None, {}};
    struct Case {
        const char* name;
        bool ok;
        bool launches;
        std::u16string url;
        std::string sha256;
        DownloadOutcome outcome;
        UpdateFlowEnd end;
        std::vector<std::string> calls;
    };
    // Every case is asked first, so every expected transcript starts with this entry, and a
    // dismissed case ends with it.
    const std::string prompt = "confirm A new version is available: 1.2.0";
    const Case cases[] = {
        {"dismissed",
         false,
         true,
         u"https://u/s.exe",
         "",
         whole,
         UpdateFlowEnd::Dismissed,
         {prompt}},
        {"installed",
         true,
         true,
         u"https://u/s.exe",
         "",
         whole,
         UpdateFlowEnd::Installed,
         {prompt, "download https://u/s.exe", "launch", "acknowledge 1.2.0"}},
        {"plain http with checksum",
         true,
         true,
         u"http://u/s.exe",
         hex,
         whole,
         UpdateFlowEnd::Installed,
         {prompt, "download http://u/s.exe checked", "launch", "acknowledge 1.2.0"}},
        {"no URL",
         true,
         true,
         u"",
         "",
         whole,
         UpdateFlowEnd::Failed,
         {prompt, "error No download URL available. Please contact support."}},
        {"plain http without checksum",
         true,
         true,
         u"http://u/s.exe",
         "",
         whole,
         UpdateFlowEnd::Failed,
         {prompt, "error This update cannot be verified and was not downloaded."}},
        {"not http",
         true,
         true,
         u"file:///x",
         "",
         whole,
         UpdateFlowEnd::Failed,
         {prompt, "failed Invalid download URL."}},
        {"download failed",
         true,
         true,
         u"https://u/s.exe",
         "",
         failed,
         UpdateFlowEnd::Failed,
         {prompt, "download https://u/s.exe", "failed Incomplete."}},
        {"installer would not start",
         true,
         false,
         u"https://u/s.exe",
         "",
         whole,
         UpdateFlowEnd::Failed,
         {prompt, "download https://u/s.exe", "launch",
          "failed The installer could not be started."}},
        {"cancelled",
         true,
         true,
         u"https://u/s.exe",
         "",
         cancelled,
         UpdateFlowEnd::Cancelled,
         {prompt, "download https://u/s.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view per case keeps one case's transcript out of the next.
        FakeUpdateView view;
        view.answerOk = c.ok;
        view.launches = c.launches;
        view.outcome = c.outcome;
        // The checksum text goes into the offer unparsed; an empty string means no checksum, which
        // the plain http case must refuse before any download.
        const UpdateInfo offer{u"1.2.0", u"Notes", c.url, c.sha256};
        // The same fake is passed as view and as version store, so the acknowledgement lands in
        // the one transcript, after "launch" in both installed cases.
        EXPECT_EQ(RunUpdateFlow(offer, view, view), c.end);
        EXPECT_EQ(view.calls, c.calls);
    }
}

// Serves scripted pieces, as a server would.
class FakeHttp final : public HttpClient {
  public:
    // The URL is kept so the check test can assert which address was asked.
    std::string getText(const std::u16string& url) override {
        askedUrl = url;
        return reply;
    }
    TransferResult download(const std::u16string&, DownloadSink& sink, DownloadListener& listener,
                            CancelToken& cancel) override {
        // Starts with no error; error and receivedBytes are the only fields changed below.
        TransferResult result{DownloadError::None, 200, 0, announced, false};
        for (const std::string& piece : pieces) {
            // A refused write ends the transfer at once with CannotWriteFile, which is how the
            // full MemoryFile reaches the write-failure text.
            if (!sink.write(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) {
                result.error = DownloadError::CannotWriteFile;
                return result;
            }
            result.receivedBytes += piece.size();
            // Progress carries the running total, so pieces "a" and "bc" report 1 then 3; an
            // unknown length is passed as 0.
            listener.onProgress(result.receivedBytes, announced.value_or(0));
            // Cancelling does not break the loop: the remaining pieces are still written, as from
            // a client that finishes the transfer after a late cancel.
            if (cancelAfterFirstPiece) {
                cancel.cancel();
            }
        }
        return result;
    }

    std::string reply;
    std::u16string askedUrl;
    std::vector<std::string> pieces;
    std::optional<uint64_t> announced;
    bool cancelAfterFirstPiece = false;
};

// One object serves as both sink and listener, so it holds the written bytes and every progress
// total together.
class MemoryFile final : public DownloadSink, public DownloadListener {
  public:
    bool write(const uint8_t* data, size_t sizeBytes) override {
        // With full set, each write is refused before any bytes are kept.
        if (full) {
            return false;
        }
        bytes.append(reinterpret_cast<const char*>(data), sizeBytes);
        return true;
    }
    void onProgress(uint64_t receivedBytes, uint64_t) override {
        progress.push_back(receivedBytes);
    }

    bool full = false;
    std::string bytes;
    std::vector<uint64_t> progress;
};

TEST(RunDownload, HashesWhatReachedTheFileAndReportsWriteFailuresAndLateCancels) {
    // SHA-256 of "abc", sent in two pieces.
    const std::optional<Sha256Digest> abc =
        ParseSha256Hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    FakeHttp http;
    http.pieces = {"a", "bc"};
    http.announced = 3;
    MemoryFile file;
    CancelToken cancel;
    // The same MemoryFile is passed as sink and as listener.
    EXPECT_EQ(RunDownload(http, u"https://u/s", abc, file, file, cancel).end,
              DownloadEnd::Succeeded);
    EXPECT_EQ(file.bytes, "abc");
    EXPECT_EQ(file.progress, (std::vector<uint64_t>{1, 3}));

    // Same length as "abc" but a different last byte, so only the digest comparison can notice it.
    http.pieces = {"a", "bd"};
    MemoryFile damaged;
    EXPECT_EQ(RunDownload(http, u"https://u/s", abc, damaged, damaged, cancel).error,
              DownloadError::ChecksumMismatch);

    MemoryFile full;
    full.full = true;
    // No expected digest is given, so the failure text can only come from the refused write.
    EXPECT_EQ(RunDownload(http, u"https://u/s", std::nullopt, full, full, cancel).failureText,
              u"Cannot write to temp file.");

    http.cancelAfterFirstPiece = true;  // the client finished the transfer regardless
    // The token is the one used above; it is cancelled during this run, after the first piece, and
    // the run still ends Cancelled although every piece arrived.
    MemoryFile cancelledFile;
    EXPECT_EQ(
        RunDownload(http, u"https://u/s", std::nullopt, cancelledFile, cancelledFile, cancel).end,
        DownloadEnd::Cancelled);
}

TEST(CancelToken, BreaksTheBlockingCallOnlyWhileItIsRegistered) {
    CancelToken cancel;
    int interrupts = 0;
    // The interrupt runs only while it is registered: the second cancel, after clearing it, still
    // sets the cancelled flag but calls nothing, so the count stays at 1.
    cancel.setInterrupt([&] { ++interrupts; });
    cancel.cancel();
    cancel.setInterrupt({});
    cancel.cancel();
    EXPECT_TRUE(cancel.cancelled());
    EXPECT_EQ(interrupts, 1);
}

TEST(CheckForUpdate, AsksTheServiceOrItsReplacementAndDecidesOnItsReply) {
    FakeHttp http;
    http.reply = R"({"available":true,"version":"1.2.0","sha256":"00ff"})";
    // A non-empty base replaces the service's address, and the check path is appended to it.
    const std::optional<UpdateInfo> offer = CheckForUpdate(http, u"http://127.0.0.1:9/", u"");
    ASSERT_TRUE(offer);
    EXPECT_EQ(http.askedUrl, u"http://127.0.0.1:9/api/version/latest");
    // The digest text is passed on as given; "00ff" is kept although it is far too short to be a
    // digest.
    EXPECT_EQ(offer->sha256Hex, "00ff");
    // An empty base falls back to the service's own address; with 1.2.0 given as the third
    // argument, the same version offered brings no offer.
    EXPECT_FALSE(CheckForUpdate(http, u"", u"1.2.0"));
    EXPECT_EQ(http.askedUrl, u"https://kestrelia.app/api/version/latest");
    // An empty reply brings no offer at all.
    http.reply.clear();
    EXPECT_FALSE(CheckForUpdate(http, u"", u""));
}

}  // namespace
}  // namespace kestrelia
