// kestrelia.exe's updater as a user meets it: the real program under Wine,
// its start-up check pointed at the reference update server through
// KESTRELIA_UPDATE_URL.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "program_process.h"
#include "program_settings_key.h"
#include "update_test_server.h"
#include "win32/update/winhttp_client.h"

namespace kestrelia {
namespace {

using test_support::BoxText;
using test_support::FindWindowOf;
using test_support::ProgramProcess;
using test_support::ProgramSettingsKey;
using test_support::UpdateTestServer;
using test_support::WaitFor;
using test_support::WaitForMainWindow;
using test_support::WaitUntil;
using test_support::WindowText;

constexpr wchar_t kUpdateKeyPath[] = L"SOFTWARE\\Kestrelia\\Update";
constexpr wchar_t kPromptCaption[] = L"Kestrelia Update Available";
constexpr wchar_t kProgressTitle[] = L"Downloading Update...";
constexpr wchar_t kFailedCaption[] = L"Update Failed";
constexpr wchar_t kOfferedVersion[] = L"1.2.0";

// The updater's key in the Wine prefix that the tests share with the
// program: removed when made and when gone, so each test starts with
// nothing acknowledged and leaves nothing behind.
class UpdateKey {
  public:
    UpdateKey() { remove(); }
    ~UpdateKey() { remove(); }
    UpdateKey(const UpdateKey&) = delete;
    UpdateKey& operator=(const UpdateKey&) = delete;

    std::optional<std::wstring> acknowledged() const {
        wchar_t value[256] = {};
        DWORD sizeBytes = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, kUpdateKeyPath, L"AcknowledgedVersion", RRF_RT_REG_SZ,
                         nullptr, value, &sizeBytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return std::wstring(value);
    }

  private:
    static void remove() { RegDeleteTreeW(HKEY_CURRENT_USER, kUpdateKeyPath); }
};

std::filesystem::path TempFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

// The folders the program makes for its installers in the temporary
// folder, which the test and the program share with the prefix and user.
std::vector<std::filesystem::path> InstallerFolders() {
    std::vector<std::filesystem::path> folders;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(TempFolder(), ignored)) {
        if (entry.path().filename().wstring().starts_with(L"Kestrelia-Update-")) {
            folders.push_back(entry.path());
        }
    }
    return folders;
}

// No installer folder, hence no installer, is left behind.
bool NoInstallerLeft() {
    return InstallerFolders().empty();
}

// A build product as a path Wine can open.
std::wstring WinePath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return std::wstring(path.begin(), path.end());
}

// A shown top-level window of the process with this class and title, or
// nullptr. A box is shown only once WM_INITDIALOG has given it its text as
// well as its caption.
HWND FindShownTitled(DWORD processId, const wchar_t* className, const std::wstring& title) {
    struct Search {
        DWORD processId;
        const wchar_t* className;
        const std::wstring& title;
        HWND found;
    } search{processId, className, title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            auto* search = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (owner == search->processId && wcscmp(className, search->className) == 0 &&
                IsWindowVisible(window) && WindowText(window) == search->title) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindBox(const ProgramProcess& program, const wchar_t* caption) {
    return FindShownTitled(program.id(), L"#32770", caption);
}

bool WaitUntilGone(HWND window) {
    return WaitUntil([&] { return !IsWindow(window); });
}

// kestrelia.exe asking the test's server, with a marker file for the fake
// installer to write, and everything the updater leaves cleared before and
// after.
class ProgramUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        marker_ = TempFolder() /
                  ("kestrelia-installer-ran-" + std::to_string(GetCurrentProcessId()) + ".txt");
        clearFiles();
        SetEnvironmentVariableW(L"KESTRELIA_UPDATE_URL",
                                reinterpret_cast<const wchar_t*>(server_.url(u"").c_str()));
        SetEnvironmentVariableW(L"KESTRELIA_TEST_INSTALLER_MARKER", marker_.c_str());
    }
    void TearDown() override { clearFiles(); }

    // The offer of version 1.2.0 with its installer at path on the server,
    // held to the checksum that the server gives at digestPath; with no
    // digestPath, the offer names no checksum.
    void offer(const std::u16string& path, const std::u16string& digestPath) const {
        std::string checksumField;
        if (!digestPath.empty()) {
            const std::string digest = WinHttpClient().getText(server_.url(digestPath));
            ASSERT_EQ(digest.size(), 64u) << "the server names no checksum at digestPath";
            checksumField = R"(,"sha256":")" + digest + "\"";
        }
        const std::u16string url = server_.url(path);
        server_.setReply(R"({"available":true,"version":"1.2.0","changelog":"Faster",)"
                         R"("download_url":")" +
                         std::string(url.begin(), url.end()) + "\"" + checksumField + "}");
    }

    // How many replies the server has sent to version checks so far.
    int servedReplies() const {
        const std::string count = WinHttpClient().getText(server_.url(u"/api/version/served"));
        return std::atoi(count.c_str());  // 0 when unanswered
    }

    // Starts the program and waits for the offer's box.
    HWND startAndWaitForPrompt(ProgramProcess& program) const {
        if (!program.start() || WaitForMainWindow() == nullptr) {
            return nullptr;
        }
        return WaitFor([&] { return FindBox(program, kPromptCaption); });
    }

    bool installerRan() const { return std::filesystem::exists(marker_); }
    std::wstring launchedFile() const {
        std::ifstream file(marker_, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                            bytes.size() / sizeof(wchar_t));
    }

    const UpdateTestServer server_;
    const UpdateKey updateKey_;
    const ProgramSettingsKey settingsKey_;  // as on a first start

  private:
    void clearFiles() const {
        std::error_code ignored;
        std::filesystem::remove(marker_, ignored);
        for (const std::filesystem::path& folder : InstallerFolders()) {
            std::filesystem::remove_all(folder, ignored);
        }
    }

    std::filesystem::path marker_;
};

TEST_F(ProgramUpdate, CancelInThePromptStoresNothingAndTheOfferComesBack) {
    offer(u"/installer/whole", u"/installer/sha256");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ProgramProcess program;
        HWND prompt = startAndWaitForPrompt(program);
        ASSERT_NE(prompt, nullptr) << "no offer";
        EXPECT_EQ(BoxText(prompt),
                  L"A new version is available: 1.2.0\n\nWhat's new:\nFaster\n\n"
                  L"Click OK to download and install, or Cancel to skip.");
        HWND mainWindow = FindWindowW(L"KESTRELIA", nullptr);
        EXPECT_EQ(GetWindow(prompt, GW_OWNER), mainWindow);

        PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntilGone(prompt));
        // Back in its loop: a progress window or another box would exist by now.
        SendMessageW(mainWindow, WM_NULL, 0, 0);
        EXPECT_EQ(FindWindowOf(program.id(), L"#32770"), nullptr);
        EXPECT_EQ(updateKey_.acknowledged(), std::nullopt);

        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.waitForExit(60'000), 0u);
    }
}

TEST_F(ProgramUpdate, OkInstallsAcknowledgesEndsAndIsNotOfferedAgain) {
    server_.setInstaller(WinePath(KESTRELIA_FAKE_INSTALLER));
    offer(u"/installer/file", u"/installer/file/sha256");
    {
        ProgramProcess program;
        HWND prompt = startAndWaitForPrompt(program);
        ASSERT_NE(prompt, nullptr) << "no offer";
        PostMessageW(prompt, WM_COMMAND, IDOK, 0);

        ASSERT_TRUE(WaitUntil([&] { return installerRan(); }))
            << "the downloaded installer did not run";
        // From a folder of its own, new in the temporary folder.
        const std::filesystem::path launched(launchedFile());
        const std::vector<std::filesystem::path> folders = InstallerFolders();
        ASSERT_EQ(folders.size(), 1u) << "started: " << launched.string();
        EXPECT_TRUE(std::filesystem::equivalent(launched, folders[0] / L"Kestrelia-Setup.exe"))
            << "started: " << launched.string();
        EXPECT_EQ(program.waitForExit(60'000), 0u) << "the program ends once the installer runs";
        EXPECT_EQ(updateKey_.acknowledged(), std::wstring(kOfferedVersion));
    }

    ProgramProcess restarted;
    const int servedBefore = servedReplies();
    ASSERT_TRUE(restarted.start());
    HWND mainWindow = WaitForMainWindow();
    ASSERT_NE(mainWindow, nullptr);
    // The check has its reply; an offer would be shown within moments.
    ASSERT_TRUE(WaitUntil([&] { return servedReplies() > servedBefore; }));
    EXPECT_FALSE(WaitUntil([&] { return FindBox(restarted, kPromptCaption) != nullptr; }, 3'000))
        << "the acknowledged version was offered again";
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(restarted.waitForExit(60'000), 0u);
}

// A download that goes wrong ends in its box, and nothing is launched,
// acknowledged or left in the temporary folder.
struct FailureCase {
    const char* name;
    const char16_t* path;
    const char16_t* digestPath;  // empty: the offer names no checksum
    const wchar_t* caption;
    const wchar_t* text;

    friend void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }
};

class ProgramUpdateFailure : public ProgramUpdate,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramUpdateFailure, EndsInItsBoxAndLaunchesNothing) {
    const FailureCase& failure = GetParam();
    offer(failure.path, failure.digestPath);
    ProgramProcess program;
    HWND prompt = startAndWaitForPrompt(program);
    ASSERT_NE(prompt, nullptr) << "no offer";
    HWND mainWindow = FindWindowW(L"KESTRELIA", nullptr);
    PostMessageW(prompt, WM_COMMAND, IDOK, 0);

    HWND box = WaitFor([&] { return FindBox(program, failure.caption); });
    ASSERT_NE(box, nullptr) << "no box captioned " << failure.caption;
    EXPECT_EQ(BoxText(box), failure.text);
    EXPECT_EQ(GetWindow(box, GW_OWNER), mainWindow);
    EXPECT_EQ(FindBox(program, kProgressTitle), nullptr) << "gone before the box";
    EXPECT_TRUE(NoInstallerLeft());
    EXPECT_FALSE(installerRan());

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntilGone(box));
    EXPECT_EQ(program.waitForExit(0), STILL_ACTIVE) << "a failed update leaves the program running";
    EXPECT_EQ(updateKey_.acknowledged(), std::nullopt);
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(60'000), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, ProgramUpdateFailure,
    // Held to the checksum of the whole installer, which "damaged" misses
    // in one byte.
    ::testing::Values(FailureCase{"Missing", u"/installer/missing", u"/installer/sha256",
                                  kFailedCaption,
                                  L"Server returned HTTP 404. Check the download URL."},
                      FailureCase{"Truncated", u"/installer/truncated", u"/installer/sha256",
                                  kFailedCaption,
                                  L"The download was incomplete. Please try again."},
                      FailureCase{"Damaged", u"/installer/damaged", u"/installer/sha256",
                                  kFailedCaption, L"The download is damaged (checksum mismatch)."},
                      // Plain http with nothing to hold the bytes to: never fetched.
                      FailureCase{"Unverifiable", u"/installer/whole", u"", L"Update Error",
                                  L"This update cannot be verified and was not downloaded."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A server that stops sending mid-transfer: the progress window shows how
// far it came, and every way out ends the download at once.
enum class WayOut { CancelButton, CloseBox, TrayExit };

struct StallCase {
    const char* name;
    WayOut wayOut;

    friend void PrintTo(const StallCase& stall, std::ostream* out) { *out << stall.name; }
};

class ProgramUpdateStall : public ProgramUpdate, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ProgramUpdateStall, EndsTheDownloadAtOnce) {
    offer(u"/installer/stall", u"/installer/sha256");
    ProgramProcess program;
    HWND prompt = startAndWaitForPrompt(program);
    ASSERT_NE(prompt, nullptr) << "no offer";
    HWND mainWindow = FindWindowW(L"KESTRELIA", nullptr);
    PostMessageW(prompt, WM_COMMAND, IDOK, 0);

    HWND progress = WaitFor([&] { return FindBox(program, kProgressTitle); });
    ASSERT_NE(progress, nullptr) << "no progress window";
    EXPECT_EQ(GetWindow(progress, GW_OWNER), mainWindow);
    EXPECT_TRUE(GetWindowLongW(progress, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT outer{};
    RECT owner{};
    RECT client{};
    GetWindowRect(progress, &outer);
    GetWindowRect(mainWindow, &owner);
    GetClientRect(progress, &client);
    EXPECT_EQ(outer.left, owner.left + (owner.right - owner.left - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, owner.top + (owner.bottom - owner.top - (outer.bottom - outer.top)) / 2);
    HWND status = GetDlgItem(progress, 0);
    HWND bar = FindWindowExW(progress, nullptr, PROGRESS_CLASSW, nullptr);
    HWND cancel = GetDlgItem(progress, IDCANCEL);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(WindowText(cancel), L"Cancel");
    RECT button{};
    GetWindowRect(cancel, &button);
    MapWindowPoints(nullptr, progress, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_LE(button.bottom, client.bottom) << "the Cancel button is cut off by the frame";
    EXPECT_LE(button.right, client.right);

    // The server sends 64 KiB of its announced 1 MiB, then nothing.
    EXPECT_TRUE(WaitUntil([&] { return WindowText(status) == L"Downloading... 64 / 1024 KB"; }))
        << WindowText(status);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 1024 * 1024);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 64 * 1024);

    const DWORD pressedMs = GetTickCount();
    switch (GetParam().wayOut) {
        case WayOut::CancelButton:
            PostMessageW(cancel, BM_CLICK, 0, 0);
            break;
        case WayOut::CloseBox:
            PostMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case WayOut::TrayExit:
            PostMessageW(mainWindow, WM_COMMAND, kCommandTrayExit, 0);
            break;
    }
    ASSERT_TRUE(WaitUntilGone(progress));
    std::cout << "[ measured ] the progress window was gone " << GetTickCount() - pressedMs
              << " ms after " << GetParam().name << "\n";

    if (GetParam().wayOut == WayOut::TrayExit) {
        EXPECT_EQ(program.waitForExit(60'000), 0u);
    } else {
        // Back in its loop: a box would exist by now.
        SendMessageW(mainWindow, WM_NULL, 0, 0);
        EXPECT_EQ(FindWindowOf(program.id(), L"#32770"), nullptr) << "a cancel shows nothing";
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.waitForExit(60'000), 0u);
    }
    EXPECT_TRUE(NoInstallerLeft());
    EXPECT_FALSE(installerRan());
    EXPECT_EQ(updateKey_.acknowledged(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stalled, ProgramUpdateStall,
                         ::testing::Values(StallCase{"CancelButton", WayOut::CancelButton},
                                           StallCase{"CloseBox", WayOut::CloseBox},
                                           StallCase{"TrayExit", WayOut::TrayExit}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kestrelia
