/*
 * Checks the steps of an update download. PlanDownload decides from the offered URL and checksum
 * whether to download at all. DecideDownloadOutcome judges the finished transfer against the
 * announced size and the expected digest. InstallerFileNameFromUrl picks the name the file is
 * saved under, and the remaining functions give the prompt, the progress texts, the progress bar
 * and the check address.
 */
#include <gtest/gtest.h>

#include "core/update/download_outcome.h"
#include "core/update/download_plan.h"
#include "core/update/download_progress_bar.h"
#include "core/update/update_texts.h"

namespace kestrelia {
namespace {

// The outcome test passes kDigestA as the digest of what was received, so expecting kDigestA
// matches and expecting kDigestB does not.
constexpr Sha256Digest kDigestA{1, 2, 3};
constexpr Sha256Digest kDigestB{9, 9, 9};

TEST(DecideDownloadOutcome, OnlyAWholeMatchingFileSucceedsAndCancelAlwaysWins) {
    struct Case {
        const char* name;
        TransferResult transfer;
        std::optional<Sha256Digest> expected;
        DownloadEnd end;
        std::u16string_view text;
    };
    // A set cancel flag wins over both a transfer error and a wrong checksum. Otherwise a write
    // error is reported ahead of the missing bytes, and an empty body without a size gives the
    // generic connection text. Fewer bytes than announced give "incomplete", and a checksum is
    // compared only when one is expected. The sixth field marks a length too large to hold, and a
    // body ended by the connection then counts as incomplete.
    const Case cases[] = {
        {"whole",
         {DownloadError::None, 200, 1'048'576, 1'048'576, false},
         std::nullopt,
         DownloadEnd::Succeeded,
         u""},
        {"no size announced",
         {DownloadError::None, 200, 5, std::nullopt, false},
         kDigestA,
         DownloadEnd::Succeeded,
         u""},
        {"broke off early",
         {DownloadError::None, 200, 102'400, 1'048'576, false},
         std::nullopt,
         DownloadEnd::Failed,
         u"The download was incomplete. Please try again."},
        {"damaged",
         {DownloadError::None, 200, 5, 5, false},
         kDigestB,
         DownloadEnd::Failed,
         u"The download is damaged (checksum mismatch)."},
        {"nothing",
         {DownloadError::None, 200, 0, std::nullopt, false},
         std::nullopt,
         DownloadEnd::Failed,
         u"Download failed. Please check your internet connection and try again."},
        {"404",
         {DownloadError::HttpStatus, 404, 0, std::nullopt, false},
         std::nullopt,
         DownloadEnd::Failed,
         u"Server returned HTTP 404. Check the download URL."},
        {"disk full",
         {DownloadError::CannotWriteFile, 200, 4096, 8192, false},
         std::nullopt,
         DownloadEnd::Failed,
         u"Cannot write to temp file."},
        {"length too large for 64 bits, body ended by the connection",
         {DownloadError::None, 200, 100, std::nullopt, false, true},
         std::nullopt,
         DownloadEnd::Failed,
         u"The download was incomplete. Please try again."},
        {"cancelled mid-way",
         {DownloadError::None, 200, 100, 200, true},
         kDigestB,
         DownloadEnd::Cancelled,
         u""},
        {"cancelled while stalled",
         {DownloadError::NoResponse, 200, 0, 200, true},
         std::nullopt,
         DownloadEnd::Cancelled,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadOutcome outcome = DecideDownloadOutcome(c.transfer, c.expected, kDigestA);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.failureText, c.text);
    }
    EXPECT_EQ(DownloadErrorText(DownloadError::NoResponse, 0), u"No response from server.");
}

TEST(PlanDownload, AnElevatedInstallerComesOverHttpsOrWithAChecksum) {
    const std::string hex(64, 'a');
    struct Case {
        std::u16string url;
        std::string sha256;
        DownloadPlanKind kind;
        bool digest;
    };
    // An empty URL is NoUrl whatever the checksum, and the scheme matches regardless of case.
    // Plain http downloads only with a checksum of 64 hex digits, and a malformed checksum makes
    // even https unverifiable. Other schemes and a missing scheme are invalid.
    const Case cases[] = {
        {u"", "", DownloadPlanKind::NoUrl, false},
        {u"", hex, DownloadPlanKind::NoUrl, false},
        {u"https://example.test/Setup.exe", "", DownloadPlanKind::Download, false},
        {u"HTTPS://example.test/Setup.exe", hex, DownloadPlanKind::Download, true},
        {u"http://example.test/Setup.exe", "", DownloadPlanKind::Unverifiable, false},
        {u"http://example.test/Setup.exe", hex, DownloadPlanKind::Download, true},
        // A checksum that cannot be met refuses even https.
        {u"https://example.test/Setup.exe", "abc", DownloadPlanKind::Unverifiable, false},
        {u"file:///etc/passwd", hex, DownloadPlanKind::InvalidUrl, false},
        {u"ftp://example.test/Setup.exe", "", DownloadPlanKind::InvalidUrl, false},
        {u"example.test/Setup.exe", "", DownloadPlanKind::InvalidUrl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        UpdateInfo info{u"1.2.0", u"", c.url, c.sha256};
        const DownloadPlan plan = PlanDownload(info);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.expectedDigest.has_value(), c.digest);
    }
}

TEST(InstallerFileNameFromUrl, IsAPlainNameOrTheDefaultNeverAPath) {
    struct Case {
        std::u16string_view url;
        std::u16string_view name;
    };
    // The name is the last path segment before any query or fragment. An empty segment, "..", a
    // leading dot, percent escapes, a space or a non-ASCII character give the default name
    // instead.
    const Case cases[] = {
        {u"https://example.test/dl/kestrelia-1.2.0.AppImage", u"kestrelia-1.2.0.AppImage"},
        {u"https://example.test/dl/setup.deb?token=1/2#x", u"setup.deb"},
        {u"https://example.test/", u"Kestrelia-Setup"},
        {u"https://example.test", u"Kestrelia-Setup"},
        {u"https://example.test/dl/..", u"Kestrelia-Setup"},
        {u"https://example.test/dl/.bashrc", u"Kestrelia-Setup"},
        {u"https://example.test/dl/a%2F..%2Fb", u"Kestrelia-Setup"},
        {u"https://example.test/dl/se tup", u"Kestrelia-Setup"},
        {u"https://example.test/dl/caf\u00E9.deb", u"Kestrelia-Setup"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallerFileNameFromUrl(c.url), c.name);
    }
}

TEST(UpdateTexts, PromptProgressAndCheckAddress) {
    EXPECT_EQ(UpdatePromptText({u"1.2.0", u"Faster\nSmaller", u"https://x/y", ""}),
              u"A new version is available: 1.2.0\n\nWhat's new:\nFaster\nSmaller\n\n"
              u"Click OK to download and install, or Cancel to skip.");
    // With an empty changelog the "What's new" block is left out entirely.
    EXPECT_EQ(UpdatePromptText({u"2", u"", u"", ""}),
              u"A new version is available: 2\n\n"
              u"Click OK to download and install, or Cancel to skip.");

    EXPECT_EQ(DownloadProgressText(1'048'576, 1'048'576), u"Downloading... 1024 / 1024 KB");
    // Kilobytes are whole 1024-byte units rounded down, so 1023 bytes show 0. With no total known
    // only the received amount appears: 204 800 / 1024 = 200.
    EXPECT_EQ(DownloadProgressText(1023, 1'048'576), u"Downloading... 0 / 1024 KB");
    EXPECT_EQ(DownloadProgressText(204'800, 0), u"Downloading... 200 KB");

    // An empty base selects the built-in address. A trailing slash in the base is not doubled, and
    // a path in it is kept before the version path.
    EXPECT_EQ(UpdateCheckUrl(u""), u"https://kestrelia.app/api/version/latest");
    EXPECT_EQ(UpdateCheckUrl(u"http://127.0.0.1:8080/"),
              u"http://127.0.0.1:8080/api/version/latest");
    EXPECT_EQ(UpdateCheckUrl(u"http://127.0.0.1:8080/stage"),
              u"http://127.0.0.1:8080/stage/api/version/latest");
}

}  // namespace
}  // namespace kestrelia

namespace kestrelia {
namespace {

// While the sizes fit an int, the bar counts bytes, capped at the announced size. 5 GiB does not
// fit, so both values are in KB: 5 368 709 120 / 1024 = 5 242 880. Without an announced size there
// is no bar.
TEST(DownloadProgressBar, CountsBytesOrPastAnIntKbAndRestsWithoutASize) {
    constexpr uint64_t kMiB = 1024 * 1024;
    constexpr uint64_t kFiveGiB = 5 * 1024 * kMiB;
    const struct {
        uint64_t receivedBytes;
        uint64_t announcedBytes;
        int32_t range;
        int32_t position;
    } cases[] = {
        {64 * 1024, kMiB, 1024 * 1024, 64 * 1024},
        {2 * kMiB, kMiB, 1024 * 1024, 1024 * 1024},  // more than announced stops at the end
        {kFiveGiB / 2, kFiveGiB, 5'242'880, 2'621'440},
    };
    for (const auto& c : cases) {
        const auto bar = DownloadProgressBar(c.receivedBytes, c.announcedBytes);
        ASSERT_TRUE(bar.has_value());
        EXPECT_EQ(bar->range, c.range);
        EXPECT_EQ(bar->position, c.position);
    }
    EXPECT_FALSE(DownloadProgressBar(1500, 0).has_value());
}

}  // namespace
}  // namespace kestrelia
