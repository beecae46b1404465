// WinHttpClient::download through RunDownload into an InstallerFile, against
// the reference update server.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/update/update_texts.h"
#include "scratch_folder.h"
#include "update_test_server.h"
#include "update_test_sockets.h"
#include "win32/update/installer_file.h"
#include "win32/update/winhttp_client.h"

namespace kestrelia {
namespace {

using namespace std::chrono_literals;
using test_support::RefusingPort;
using test_support::ScratchFolder;
using test_support::UpdateTestServer;

// 1 MiB, the installer size the reference server serves; progress and stored size are checked
// against it.
constexpr uint64_t kInstallerBytes = 1024 * 1024;

// One onProgress call: bytes received so far and the size the server announced, 0 when none.
struct Progress {
    uint64_t receivedBytes;
    uint64_t announcedBytes;
};

// Progress as the transfer thread reports it, for the test's thread.
class RecordingListener final : public DownloadListener {
  public:
    // Called on the transfer thread; each report wakes any waitForBytes on the test's thread.
    void onProgress(uint64_t receivedBytes, uint64_t announcedBytes) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({receivedBytes, announcedBytes});
        changed_.notify_all();
    }
    // Returns a copy, so the caller reads it without holding the lock.
    std::vector<Progress> reports() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    // True once the latest report has at least the given bytes, false at the deadline; the
    // predicate also sees reports made before the wait began.
    bool waitForBytes(uint64_t bytes, std::chrono::seconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] {
            return !reports_.empty() && reports_.back().receivedBytes >= bytes;
        });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Progress> reports_;  // guarded by mutex_
};

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Fetches the server's hex digest of the whole installer; no value when the text does not parse.
std::optional<Sha256Digest> WholeInstallerDigest(const UpdateTestServer& server) {
    return ParseSha256Hex(WinHttpClient().getText(server.url(u"/installer/sha256")));
}

class WinHttpDownload : public ::testing::Test {
  protected:
    // The folder an InstallerFile owns, inside the scratch folder.
    std::wstring installerFolder() const {
        // Creating an existing directory is not an error, so this may be called for each download;
        // the path is returned with a trailing backslash.
        std::filesystem::create_directory(folder_.file(u"download"));
        return folder_.file(u"download").wstring() + L"\\";
    }
    std::filesystem::path installerPath() const {
        // Where the InstallerFile stores the installer, under kInstallerFileName in that folder.
        return folder_.file(u"download") / std::u16string(kInstallerFileName);
    }

    // Downloads into the scratch folder as the program does: a download
    // that succeeded has finished its file, which stays while file_ holds
    // it; any other is gone with its folder.
    DownloadOutcome download(const std::u16string& url,
                             const std::optional<Sha256Digest>& expectedDigest = std::nullopt) {
        // Assigning releases the previous download's InstallerFile, so each call starts with a
        // file of its own.
        file_ = std::make_unique<InstallerFile>(installerFolder());
        // A fresh token never cancelled, so these downloads run to their end.
        CancelToken cancel;
        return RunDownload(client_, url, expectedDigest, *file_, listener_, cancel);
    }

    // Members are destroyed in reverse order: file_ is let go before the scratch folder and the
    // server go.
    const UpdateTestServer server_;
    WinHttpClient client_;
    RecordingListener listener_;
    ScratchFolder folder_;
    std::unique_ptr<InstallerFile> file_;
};

TEST_F(WinHttpDownload, AnnouncedInstallerArrivesWholeWithByteProgress) {
    const std::optional<Sha256Digest> digest = WholeInstallerDigest(server_);
    ASSERT_TRUE(digest);
    const DownloadOutcome outcome = download(server_.url(u"/installer/whole"), digest);
    EXPECT_EQ(outcome.end, DownloadEnd::Succeeded)
        << std::string(outcome.failureText.begin(), outcome.failureText.end());

    const std::vector<Progress> reports = listener_.reports();
    // Several reports show progress comes per piece, not only at the end.
    ASSERT_GT(reports.size(), 1u) << "the server sends 64 KiB pieces";
    for (size_t i = 0; i < reports.size(); ++i) {
        // Each report carries the 1 MiB length the server announced.
        EXPECT_EQ(reports[i].announcedBytes, kInstallerBytes);
        if (i > 0) {
            // The bytes received only grow from one report to the next.
            EXPECT_GT(reports[i].receivedBytes, reports[i - 1].receivedBytes);
        }
    }
    EXPECT_EQ(reports.back().receivedBytes, kInstallerBytes);

    const std::string stored = ReadWholeFile(installerPath());
    Sha256 hash;
    hash.update(stored.data(), stored.size());
    // The stored file hashes to the server's digest, so it arrived whole and in order.
    EXPECT_EQ(hash.finish(), *digest);
}

TEST_F(WinHttpDownload, ChunkedInstallerArrivesWithoutAnnouncedSize) {
    const DownloadOutcome outcome =
        download(server_.url(u"/installer/chunked"), WholeInstallerDigest(server_));
    EXPECT_EQ(outcome.end, DownloadEnd::Succeeded);
    const std::vector<Progress> reports = listener_.reports();
    ASSERT_FALSE(reports.empty());
    for (const Progress& report : reports) {
        // A chunked body announces no length, which every report gives as 0.
        EXPECT_EQ(report.announcedBytes, 0u);
    }
    EXPECT_EQ(reports.back().receivedBytes, kInstallerBytes);
    EXPECT_EQ(std::filesystem::file_size(installerPath()), kInstallerBytes);
}

TEST_F(WinHttpDownload, FailuresEndInTheirTextAndLeaveNoFile) {
    // A local port that refuses connections, for the no-response case.
    const RefusingPort refusing;
    const std::string refusingPort = std::to_string(refusing.port());
    struct Case {
        std::u16string url;
        bool expectWholeDigest;
        DownloadError error;
        std::u16string_view text;
    };
    const Case cases[] = {
        {u"not a url", false, DownloadError::InvalidUrl, u"Invalid download URL."},
        {u"http://127.0.0.1:" + std::u16string(refusingPort.begin(), refusingPort.end()) +
             u"/installer/whole",
         false, DownloadError::NoResponse, u"No response from server."},
        {server_.url(u"/installer/missing"), false, DownloadError::HttpStatus,
         u"Server returned HTTP 404. Check the download URL."},
        {server_.url(u"/installer/empty"), false, DownloadError::NothingReceived,
         u"Download failed. Please check your internet connection and try again."},
        {server_.url(u"/installer/truncated"), false, DownloadError::Incomplete,
         u"The download was incomplete. Please try again."},
        {server_.url(u"/installer/damaged"), true, DownloadError::ChecksumMismatch,
         u"The download is damaged (checksum mismatch)."},
        // A length past 64 bits cannot be held to: the body that ends with
        // the connection may be any part of the installer.
        {server_.url(u"/installer/overflowing-length"), false, DownloadError::Incomplete,
         u"The download was incomplete. Please try again."},
    };
    const std::optional<Sha256Digest> wholeDigest = WholeInstallerDigest(server_);
    ASSERT_TRUE(wholeDigest);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        const DownloadOutcome outcome =
            download(c.url, c.expectWholeDigest ? wholeDigest : std::nullopt);
        EXPECT_EQ(outcome.end, DownloadEnd::Failed);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.failureText, c.text);
        file_.reset();  // as the program lets go of a file that failed
        EXPECT_EQ(folder_.listing(), u"") << "a failed download keeps no file";
    }
}

TEST_F(WinHttpDownload, CancelEndsAStalledDownloadAtOnce) {
    // Held on the stack and discarded by hand below, since a cancelled download's file is not
    // finished.
    InstallerFile file(installerFolder());
    CancelToken cancel;
    // The transfer runs on a thread of its own, as in the program.
    std::future<DownloadOutcome> transfer = std::async(std::launch::async, [&] {
        return RunDownload(client_, server_.url(u"/installer/stall"), std::nullopt, file, listener_,
                           cancel);
    });
    // The server sends 64 KiB, then nothing.
    ASSERT_TRUE(listener_.waitForBytes(64 * 1024, 60s)) << "the first bytes never came";
    // Still running after 500 ms shows the transfer is waiting on the silent server, not already
    // done.
    ASSERT_EQ(transfer.wait_for(500ms), std::future_status::timeout)
        << "the transfer should be waiting on the silent server";

    // Timed from the cancel call to the transfer's end; the figure is printed for information
    // only.
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel.cancel();
    const bool ended = transfer.wait_for(10s) == std::future_status::ready;
    const auto cancelMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - cancelledAt)
                              .count();
    std::printf("cancel ended the stalled download in %lld ms\n", static_cast<long long>(cancelMs));
    ASSERT_TRUE(ended) << "cancel did not end the stalled download within 10 s";
    EXPECT_EQ(transfer.get().end, DownloadEnd::Cancelled);
    // Discarding removes the partial file, so the folder lists nothing.
    file.discard();
    EXPECT_EQ(folder_.listing(), u"") << "a cancelled download keeps no file";
}

// Between the check of its bytes and its launch, another program of the
// user could swap the installer for its own, which would then run elevated.
TEST_F(WinHttpDownload, AFinishedInstallerIsHeldAgainstWritersUntilItIsLaunched) {
    ASSERT_EQ(download(server_.url(u"/installer/whole"), WholeInstallerDigest(server_)).end,
              DownloadEnd::Succeeded);
    const std::wstring path = installerPath().wstring();
    // Asks for write access while sharing everything; the held installer handle refuses writers,
    // so this fails with a sharing violation.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
    }
    // Deleting and moving the held file fail too, so its name cannot be pointed at other bytes.
    EXPECT_FALSE(DeleteFileW(path.c_str())) << "deleted";
    const std::wstring moved = folder_.file(u"moved.exe").wstring();
    EXPECT_FALSE(MoveFileW(path.c_str(), moved.c_str())) << "moved away";
    // Readers, the system's loader among them, are let in.
    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
    }
    // Let go without a launch, the file and its folder are removed.
    file_.reset();
    EXPECT_EQ(folder_.listing(), u"");
}

TEST(InstallerFolder, EachDownloadGetsANewFolderOfItsOwnInTheTemporaryFolder) {
    wchar_t temporary[MAX_PATH] = {};
    // GetTempPathW returns 0 on failure; its path ends in a backslash.
    ASSERT_NE(GetTempPathW(MAX_PATH, temporary), 0u);
    // Two calls must give two different folders, each new and empty.
    const std::wstring first = MakeInstallerFolder();
    const std::wstring second = MakeInstallerFolder();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::wstring& folder : {first, second}) {
        // Each folder lies under the user's temporary folder.
        EXPECT_TRUE(folder.starts_with(temporary)) << std::filesystem::path(folder).string();
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        InstallerFile owner(folder);  // removes the empty folder
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

// Stores the first piece, then refuses.
class SinkFailingAfterOneWrite final : public DownloadSink {
  public:
    // True on the first call only: the post-increment compares the old count 0, and every later
    // call sees 1 or more.
    bool write(const uint8_t*, size_t) override { return writes_++ == 0; }

  private:
    int writes_ = 0;
};

TEST_F(WinHttpDownload, AStoreThatFailsEndsTheTransferAtOnce) {
    CancelToken cancel;
    SinkFailingAfterOneWrite failingLater;
    DownloadOutcome outcome = RunDownload(client_, server_.url(u"/installer/whole"), std::nullopt,
                                          failingLater, listener_, cancel);
    // The failed second write ends the download as CannotWriteFile.
    EXPECT_EQ(outcome.error, DownloadError::CannotWriteFile);
    EXPECT_EQ(outcome.failureText, u"Cannot write to temp file.");
    // Exactly one report: the piece that was stored, with nothing reported or read after the write
    // that failed.
    EXPECT_EQ(listener_.reports().size(), 1u) << "nothing is read after the failed write";

    // The installer's folder is gone: the file cannot even be created.
    InstallerFile unplaceable(folder_.file(u"gone").wstring() + L"\\");
    outcome = RunDownload(client_, server_.url(u"/installer/whole"), std::nullopt, unplaceable,
                          listener_, cancel);
    // Failing to create the file gives the same error and text as a write that fails.
    EXPECT_EQ(outcome.error, DownloadError::CannotWriteFile);
    EXPECT_EQ(outcome.failureText, u"Cannot write to temp file.");
}

}  // namespace
}  // namespace kestrelia
