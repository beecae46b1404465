/*
 * Checks that raw stored values, optional and 64 bits wide, become settings within range, and that
 * the output folder falls back to a default. Each field is judged on its own, so one damaged or
 * missing value leaves the others as stored.
 */
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(SettingsFromStore, EachDamagedValueFallsBackToItsOwnDefault) {
    struct Case {
        const char* name;
        StoredSettings stored;
        AppSettings settings;
    };
    // The limits shown are 0 to 2 for the resolution, 0 to 1024 for the audio row and 0 to 3 for
    // the webcam corner. Values beyond 32 bits, as in "huge", fall back to 0 rather than wrapping
    // into range.
    const Case cases[] = {
        {"nothing stored", {}, {0, 0, 0}},
        {"all good", {2, 5, 3, {}}, {2, 5, 3}},
        {"negative", {-1, 1, -2, {}}, {0, 1, 0}},
        {"past the lists", {3, 1025, 4, {}}, {0, 0, 0}},
        {"last valid", {2, 1024, 3, {}}, {2, 1024, 3}},
        {"huge", {int64_t{1} << 40, int64_t{4294967295}, int64_t{2147483648}, {}}, {0, 0, 0}},
        {"one missing", {std::nullopt, 2, 1, {}}, {0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppSettings settings = SettingsFromStore(c.stored);
        EXPECT_EQ(settings.resolutionIndex, c.settings.resolutionIndex);
        EXPECT_EQ(settings.audioDeviceIndex, c.settings.audioDeviceIndex);
        EXPECT_EQ(settings.webcamPosition, c.settings.webcamPosition);
    }
}

TEST(SettingsFromStore, KeepsTheInputsIdentityOnlyWithAChosenRowAndOfSaneLength) {
    struct Case {
        const char* name;
        std::optional<int64_t> row;
        std::optional<std::u16string> id;
        std::u16string kept;
    };
    // The identity is kept only with an audio row from 1 to 1024 and at most 1024 UTF-16 units.
    // Row 0, a damaged row or 1025 units leave it empty.
    const Case cases[] = {
        {"chosen", 2, u"alsa_input.usb-mic", u"alsa_input.usb-mic"},
        {"stored before identities", 2, std::nullopt, u""},
        {"No Audio", 0, u"alsa_input.usb-mic", u""},
        {"row damaged", 1025, u"alsa_input.usb-mic", u""},
        {"longest", 1, std::u16string(1024, u'm'), std::u16string(1024, u'm')},
        {"too long", 1, std::u16string(1025, u'm'), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredSettings stored;
        stored.audioDeviceIndex = c.row;
        stored.audioDeviceId = c.id;
        EXPECT_EQ(SettingsFromStore(stored).audioDeviceId, c.kept);
    }
}

// The second argument says whether the stored folder exists. A missing or empty stored folder
// gives the default whatever that argument says.
TEST(OutputFolderFromStore, KeepsAStoredFolderOnlyWhileItExists) {
    StoredSettings stored;
    EXPECT_EQ(OutputFolderFromStore(stored, false, u"/home/a/Pictures"), u"/home/a/Pictures");
    stored.outputFolder = u"";
    EXPECT_EQ(OutputFolderFromStore(stored, true, u"/home/a/Pictures"), u"/home/a/Pictures");
    stored.outputFolder = u"/media/disk/clips";
    EXPECT_EQ(OutputFolderFromStore(stored, false, u"/home/a/Pictures"), u"/home/a/Pictures");
    EXPECT_EQ(OutputFolderFromStore(stored, true, u"/home/a/Pictures"), u"/media/disk/clips");
}

}  // namespace
}  // namespace kestrelia
