// The private file an installer is downloaded into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "http_test_support.h"
#include "linux/update/curl_http_client.h"
#include "linux/update/installer_download_file.h"
#include "scratch_directory.h"
#include "tmpfs_mount.h"
#include "update_server_process.h"

namespace kestrelia {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDirectory;

constexpr std::u16string_view kUrl = u"https://kestrelia.app/dl/Kestrelia-1.2.0.run?from=app";

// lstat describes a symbolic link itself rather than its target, so the checks below see the entry
// that was actually made.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool Write(InstallerDownloadFile& file, std::string_view bytes) {
    return file.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InstallerDownloadFile, AFileOnlyItsUserCanReachNamedAfterTheUrl) {
    const ScratchDirectory parent;
    std::string path;
    {
        // Create makes a fresh folder under the parent and names the file after the URL's last
        // path segment with the query dropped. This URL therefore gives Kestrelia-1.2.0.run.
        // Folder and file must both be mode 0700, and the folder must belong to the effective
        // user.
        const auto file = InstallerDownloadFile::Create(kUrl, parent.path().string());
        ASSERT_NE(file, nullptr);
        path = file->path();
        EXPECT_EQ(fs::path(file->folder()).parent_path(), parent.path());
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(file->folder()));
        EXPECT_EQ(fs::path(path).filename(), "Kestrelia-1.2.0.run");

        const struct stat folder = StatOf(file->folder());
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_EQ(folder.st_uid, geteuid());
        const struct stat made = StatOf(path);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_mode & 07777, 0700u);

        EXPECT_TRUE(Write(*file, "first "));
        EXPECT_TRUE(Write(*file, std::string(100000, 'x')));
        EXPECT_TRUE(Write(*file, " last"));
        EXPECT_TRUE(file->finish());
        // Once finish has succeeded, the file refuses further writes.
        EXPECT_FALSE(Write(*file, "after the end"));
        // keep lets the file outlive the object, and the read after this block depends on it.
        file->keep();
    }
    EXPECT_EQ(ReadAll(path), "first " + std::string(100000, 'x') + " last");
}

// Each Create makes its own folder, so two downloads of the same URL in progress together get
// different paths.
TEST(InstallerDownloadFile, TwoDownloadsOfOneUrlNeverShareAFile) {
    const ScratchDirectory parent;
    const auto first = InstallerDownloadFile::Create(kUrl, parent.path().string());
    const auto second = InstallerDownloadFile::Create(kUrl, parent.path().string());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->folder(), second->folder());
}

TEST(InstallerDownloadFile, DiscardingRemovesTheFileAndItsFolder) {
    const ScratchDirectory parent;
    // Both ways of ending a download must leave the parent empty: discard followed by destruction,
    // and destruction alone. After discard, writes fail.
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "discard()" : "destructor");
        auto file = InstallerDownloadFile::Create(kUrl, parent.path().string());
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(Write(*file, "partial"));
        if (explicitly) {
            file->discard();
            EXPECT_FALSE(Write(*file, "more"));
        }
        file.reset();
        EXPECT_TRUE(fs::is_empty(parent.path()));
    }
}

TEST(InstallerDownloadFile, NoFileWithoutAParentFolder) {
    const ScratchDirectory parent;
    // A parent folder that does not exist gives nullptr rather than being created.
    EXPECT_EQ(InstallerDownloadFile::Create(kUrl, parent.file("missing")), nullptr);
}

TEST(InstallerDownloadFile, TemporaryDirectoryTakesOnlyAnAbsoluteTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // getenv's string is copied here because the setenv calls below may leave that pointer
    // dangling. TMPDIR is restored or unset afterwards so later tests see it as before.
    const std::string original = saved != nullptr ? saved : "";
    // TMPDIR counts only when it is an absolute path. A relative, empty or unset value falls back
    // to /tmp.
    const std::pair<const char*, const char*> cases[] = {
        {"/var/tmp/mine", "/var/tmp/mine"},
        {"relative/tmp", "/tmp"},
        {"", "/tmp"},
        {nullptr, "/tmp"},
    };
    for (const auto& [tmpdir, expected] : cases) {
        if (tmpdir != nullptr) {
            setenv("TMPDIR", tmpdir, 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(TemporaryDirectory(), expected) << (tmpdir ? tmpdir : "(unset)");
    }
    if (saved != nullptr) {
        setenv("TMPDIR", original.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// A real download into a disk too small for it.
TEST(InstallerDownloadFile, AFullDiskFailsTheDownloadAsAWriteError) {
    const ScratchDirectory scratch;
    // A 256 KiB tmpfs gives a disk that fills during the download. Mounting fails without root, in
    // which case the test is skipped.
    const auto disk = test_support::TmpfsMount::Mount(scratch.file("disk"), "256k");
    if (!disk) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test_support::ClearProxyEnvironment();
    const auto server = test_support::UpdateServerProcess::Start();
    ASSERT_NE(server, nullptr);
    const std::u16string url = server->url("/installer/whole");
    auto file = InstallerDownloadFile::Create(url, disk->directory());
    ASSERT_NE(file, nullptr);

    CurlHttpClient client;
    test_support::ProgressRecorder progress;
    CancelToken cancel;
    const DownloadOutcome outcome = RunDownload(client, url, std::nullopt, *file, progress, cancel);
    // A full disk must be reported as CannotWriteFile with the user-facing text, not as a network
    // failure. Afterwards finish fails, and destruction still removes the partial file and its
    // folder.
    EXPECT_EQ(outcome.error, DownloadError::CannotWriteFile);
    EXPECT_EQ(outcome.failureText, u"Cannot write to temp file.");
    EXPECT_FALSE(file->finish());
    file.reset();
    EXPECT_TRUE(fs::is_empty(disk->directory()));
}

}  // namespace
}  // namespace kestrelia
