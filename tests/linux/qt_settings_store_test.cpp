/*
 * Checks QtSettingsStore against a real file in a scratch directory. Most steps build a fresh
 * store on the same path, so every value read back must come from the file and not from an earlier
 * object. Each kind of save must keep what the others wrote, and damaged entries must read as
 * absent one field at a time. SettingsFromStore then turns stored values into defaults where
 * needed. DefaultSettingsPath follows XDG_CONFIG_HOME, otherwise HOME/.config.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>

#include "linux/settings/qt_settings_store.h"
#include "linux/widgets/qt_text.h"
#include "scoped_environment.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using test_support::ScopedEnvironment;
using test_support::ScratchDirectory;

// StoredSettings has no comparison of its own.
auto Fields(const StoredSettings& stored) {
    // audioDeviceId is not in the tuple, so comparisons through Fields ignore it; the tests check
    // it on its own.
    return std::tuple(stored.resolutionIndex, stored.audioDeviceIndex, stored.webcamPosition,
                      stored.outputFolder);
}

class QtSettingsStoreTest : public ::testing::Test {
  protected:
    // Every test needs the scratch folder, so a failed mkdtemp stops the test here.
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()); }

    // The file as a user or a crash might have left it.
    QtSettingsStore storeWithFile(const std::string& text) {
        // Binary mode writes the given bytes exactly, control and high bytes included.
        std::ofstream(path, std::ios::binary) << text;
        return QtSettingsStore(QString::fromStdString(path));
    }

    ScratchDirectory scratch;
    // Declared after scratch, so scratch already exists when this initializer runs.
    std::string path = scratch.file("kestrelia.conf");
};

TEST_F(QtSettingsStoreTest, SavedValuesComeBackInAFreshStore) {
    // The folder under the configuration folder does not exist yet.
    const QString file = QString::fromStdString(scratch.file("config/Kestrelia/kestrelia.conf"));
    // A missing file and missing folders load as all-absent, like a default StoredSettings.
    EXPECT_EQ(Fields(QtSettingsStore(file).load()), Fields(StoredSettings{}));

    // Commas, quotes, semicolons and accents are all INI syntax or non-ASCII.
    const std::u16string folder = u"/home/ana/Vid\u00E9os, \"2024\"; a=b \u2699";
    QtSettingsStore(file).saveSettings({2, 5, 3});
    QtSettingsStore(file).saveOutputFolder(folder);
    const StoredSettings afterBoth{2, 5, 3, folder};
    EXPECT_EQ(Fields(QtSettingsStore(file).load()), Fields(afterBoth));

    // Each save keeps what the other one wrote.
    QtSettingsStore(file).saveSettings({1, 0, 2});
    const StoredSettings afterSettings{1, 0, 2, folder};
    EXPECT_EQ(Fields(QtSettingsStore(file).load()), Fields(afterSettings));

    // The chosen input's source name beside its row, INI syntax and all.
    const std::u16string source = u"alsa_input.usb-Mic_\u00C9, \"A\"; b=c";
    // The fourth value comes back as audioDeviceId.
    QtSettingsStore(file).saveSettings({1, 2, 2, source});
    EXPECT_EQ(QtSettingsStore(file).load().audioDeviceId, source);
    EXPECT_EQ(QtSettingsStore(file).load().audioDeviceIndex, 2);
    // "No Audio" leaves no name behind.
    QtSettingsStore(file).saveSettings({1, 0, 2, u""});
    EXPECT_EQ(QtSettingsStore(file).load().audioDeviceId, std::nullopt);
}

TEST_F(QtSettingsStoreTest, DamagedValuesAreAbsentOrRawAndFallBackOneByOne) {
    // Each file also holds a sound webcam corner, which must survive.
    const struct {
        const char* line;
        std::optional<int64_t> stored;
    } cases[] = {
        {"ResolutionIndex=two", std::nullopt},
        {"ResolutionIndex=1.5", std::nullopt},
        {"ResolutionIndex=2x", std::nullopt},
        {"ResolutionIndex=", std::nullopt},
        {"ResolutionIndex=\"1, 2\"", std::nullopt},
        {"ResolutionIndex=1, 2", std::nullopt},
        {"ResolutionIndex=123456789012345678901234", std::nullopt},
        {"ResolutionIndex=-1", -1},
        {"ResolutionIndex=4294967298", 4294967298},
        {"ResolutionIndex=3", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QtSettingsStore store = storeWithFile(std::string("[General]\n") + c.line +
                                              "\nWebcamPosition=3\nOutputFolder=/a, /b\n");
        const StoredSettings stored = store.load();
        EXPECT_EQ(stored.resolutionIndex, c.stored);
        EXPECT_EQ(stored.webcamPosition, 3);
        EXPECT_EQ(stored.outputFolder, std::nullopt);  // unquoted comma: a list
        const AppSettings settings = SettingsFromStore(stored);
        // Every case falls back to 0, the raw -1, 4294967298 and even 3 included, while the corner
        // keeps 3.
        EXPECT_EQ(settings.resolutionIndex, 0);
        EXPECT_EQ(settings.webcamPosition, 3);
    }
}

TEST_F(QtSettingsStoreTest, UnreadableFileLoadsNothingAndIsReplacedBySaving) {
    // Control bytes, invalid UTF-8 and unfinished group headers.
    QtSettingsStore store = storeWithFile("\x01\xFF[Gen\n\xFE=\n[");
    EXPECT_EQ(Fields(store.load()), Fields(StoredSettings{}));
    store.saveSettings({1, 2, 3});
    const StoredSettings expected{1, 2, 3, std::nullopt};
    EXPECT_EQ(Fields(store.load()), Fields(expected));
}

TEST_F(QtSettingsStoreTest, SavingWhereNoFileCanBeWrittenIsSilent) {
    // A plain file where a folder must be created makes every save fail.
    std::ofstream(scratch.file("blocker")) << "a file where a folder should be";
    QtSettingsStore store(QString::fromStdString(scratch.file("blocker/Kestrelia/kestrelia.conf")));
    store.saveSettings({1, 1, 1});
    store.saveOutputFolder(u"/tmp");
    // The failed saves leave nothing behind, and load still gives all-absent values.
    EXPECT_EQ(Fields(store.load()), Fields(StoredSettings{}));
}

TEST_F(QtSettingsStoreTest, AcknowledgedVersionSitsBesideTheSettingsWithoutDisturbingThem) {
    const QString file = QString::fromStdString(scratch.file("config/Kestrelia/kestrelia.conf"));
    // An absent version reads as an empty string.
    EXPECT_EQ(QtSettingsStore(file).loadAcknowledgedVersion(), u"");

    // Saves of three kinds interleaved; each one must keep what the other two wrote.
    QtSettingsStore(file).saveSettings({2, 1, 3});
    QtSettingsStore(file).saveAcknowledgedVersion(u"1.2.0");
    QtSettingsStore(file).saveOutputFolder(u"/srv/videos");
    EXPECT_EQ(QtSettingsStore(file).loadAcknowledgedVersion(), u"1.2.0");
    const StoredSettings expected{2, 1, 3, u"/srv/videos"};
    EXPECT_EQ(Fields(QtSettingsStore(file).load()), Fields(expected));

    // The service's text is stored as it came, INI syntax and all.
    const std::u16string odd = u"2.0.0, \"beta\"; x=y \u00E9";
    QtSettingsStore(file).saveAcknowledgedVersion(odd);
    EXPECT_EQ(QtSettingsStore(file).loadAcknowledgedVersion(), odd);
}

TEST_F(QtSettingsStoreTest, AcknowledgedVersionThatIsNoPlainTextReadsAsNone) {
    // An unquoted comma makes a list, which is not plain text.
    EXPECT_EQ(
        storeWithFile("[Update]\nAcknowledgedVersion=1.2.0, 1.3.0\n").loadAcknowledgedVersion(),
        u"");
    EXPECT_EQ(storeWithFile("[Update]\nAcknowledgedVersion=1.2.0\n").loadAcknowledgedVersion(),
              u"1.2.0");
}

TEST_F(QtSettingsStoreTest, RestoreTokenIsReplacedInPlaceAndLeavesTheRestAlone) {
    const QString file = QString::fromStdString(path);
    EXPECT_EQ(QtSettingsStore(file).loadRestoreToken(), "");
    QtSettingsStore(file).saveSettings({2, 1, 3});
    QtSettingsStore(file).saveAcknowledgedVersion(u"1.2.0");
    QtSettingsStore(file).saveRestoreToken("7c1d0c8e-first");
    // The second token replaces the first, leaving one value.
    QtSettingsStore(file).saveRestoreToken("a4e0f2b9-second");
    EXPECT_EQ(QtSettingsStore(file).loadRestoreToken(), "a4e0f2b9-second");
    EXPECT_EQ(QtSettingsStore(file).loadAcknowledgedVersion(), u"1.2.0");
    EXPECT_EQ(Fields(QtSettingsStore(file).load()), Fields(StoredSettings{2, 1, 3, {}}));

    // Damage reads as no token, so the portal asks again.
    EXPECT_EQ(storeWithFile("[ScreenCast]\nRestoreToken=a, b\n").loadRestoreToken(), "");
}

TEST(DefaultSettingsPathTest, FollowsXdgConfigHomeElseHome) {
    const ScopedEnvironment home("HOME", "/home/ana");
    {
        // When this scope ends, XDG_CONFIG_HOME gets back its earlier value.
        const ScopedEnvironment config("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(DefaultSettingsPath(), QStringLiteral("/srv/conf/Kestrelia/kestrelia.conf"));
    }
    // nullopt unsets the variable, so the path comes from HOME.
    const ScopedEnvironment noConfig("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DefaultSettingsPath(), QStringLiteral("/home/ana/.config/Kestrelia/kestrelia.conf"));
}

}  // namespace
}  // namespace kestrelia
