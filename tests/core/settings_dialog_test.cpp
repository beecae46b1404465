/*
 * Exercises the logic behind the settings and About dialogs without any window: opening a pending
 * copy of the stored settings, the rows shown first, what applying and closing leave behind,
 * matching the audio input by its identity, the list texts, placing a dialog over its owner, and
 * the About texts. The dialog tests call the functions in the order the dialog needs them:
 * OpenPendingSettings, then InitialRows, then ApplyRows only when the user applies, then
 * SettingsAfterClosing with the settings from before opening, which decides what is kept.
 */
#include "core/dialogs/settings_dialog.h"

#include <gtest/gtest.h>

#include "core/app/product.h"
#include "core/dialogs/about_texts.h"
#include "core/dialogs/dialog_placement.h"
#include "core/dialogs/dialog_texts.h"

namespace kestrelia {
namespace {

// Closing without applying returns the old settings even when the rows were changed, as in "close
// after changes". A stored audio row is clamped to the device list for display, so row 2 with one
// device shows 1 and with none shows 0, yet it survives an unapplied close untouched. Applying
// kNoSelection everywhere stores 0 rather than the old values.
TEST(SettingsDialog, OpeningSelectsTheStoredRowsAndOnlyApplyChangesTheSettings) {
    struct Case {
        const char* name;
        AppSettings before;
        std::vector<std::u16string> devices;
        SettingsRows shown;
        bool apply;
        SettingsRows left;  // by the user, when applying
        AppSettings after;
    };
    // Two inputs with the same name, so rows 1 and 2 both exist although the names repeat.
    const std::vector<std::u16string> twoMics = {u"Mic", u"Mic"};
    const Case cases[] = {
        {"first opening", {}, {}, {0, 0, 0}, false, {}, {}},
        {"close after changes", {1, 1, 2}, twoMics, {1, 1, 2}, false, {2, 2, 3}, {1, 1, 2}},
        {"apply", {}, twoMics, {0, 0, 0}, true, {2, 2, 3}, {2, 2, 3}},
        {"device at row 2 unplugged", {0, 2, 0}, {u"Mic"}, {0, 1, 0}, true, {0, 1, 0}, {0, 1, 0}},
        {"no device left", {0, 2, 0}, {}, {0, 0, 0}, false, {}, {0, 2, 0}},
        // The corner is shown as stored, even one the list has no row for.
        {"odd corner", {0, 0, 7}, {}, {0, 0, 7}, false, {}, {0, 0, 7}},
        {"no selections",
         {2, 1, 3},
         twoMics,
         {2, 1, 3},
         true,
         {kNoSelection, kNoSelection, kNoSelection},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingSettings pending = OpenPendingSettings(c.before, c.devices);
        EXPECT_FALSE(pending.applied);
        EXPECT_EQ(InitialRows(pending), c.shown);
        if (c.apply) {
            ApplyRows(pending, c.left);
        }
        // The settings from before opening are passed in again because an unapplied pending copy
        // hands them back unchanged.
        const AppSettings after = SettingsAfterClosing(c.before, pending);
        EXPECT_EQ(after.resolutionIndex, c.after.resolutionIndex);
        EXPECT_EQ(after.audioDeviceIndex, c.after.audioDeviceIndex);
        EXPECT_EQ(after.webcamPosition, c.after.webcamPosition);
    }
}

// The chosen input is found by its identity wherever it now is in the list,
// and applying keeps the identity of the row left.
TEST(SettingsDialog, TheAudioInputIsRememberedByItsIdentityNotItsRow) {
    // shownRow counts inputs from 1, since row 0 of the audio list is "No Audio".
    struct Case {
        const char* name;
        int32_t storedRow;
        std::u16string storedId;
        std::vector<AudioInputEntry> inputs;
        int32_t shownRow;
    };
    const AudioInputEntry usb{u"alsa_input.usb", u"USB"};
    const AudioInputEntry usbTwin{u"alsa_input.usb-2", u"USB"};
    const AudioInputEntry builtIn{u"alsa_input.pci", u"Built-in"};
    // In "reordered" the stored identity now sits second, so row 2 is shown although row 1 was
    // stored. The twin shares the display name but not the identity and is passed over. A missing
    // or empty identity falls back to the stored row, clamped to the list.
    const Case cases[] = {
        {"in its place", 1, u"alsa_input.usb", {usb, builtIn}, 1},
        {"reordered", 1, u"alsa_input.usb", {builtIn, usb}, 2},
        {"a twin of the same name came first", 1, u"alsa_input.usb", {usbTwin, usb}, 2},
        {"the list grew before it", 2, u"alsa_input.pci", {usbTwin, usb, builtIn}, 3},
        // Gone: the row as before identities, clamped to the list.
        {"gone", 2, u"alsa_input.hdmi", {usb, builtIn}, 2},
        {"gone, shorter list", 3, u"alsa_input.hdmi", {usb}, 1},
        {"stored before identities", 2, u"", {usb, builtIn}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings before;
        before.audioDeviceIndex = c.storedRow;
        before.audioDeviceId = c.storedId;
        PendingSettings pending = OpenPendingSettings(before, c.inputs);
        const SettingsRows shown = InitialRows(pending);
        EXPECT_EQ(shown.audio, c.shownRow);
        // Applying the rows just shown stores that row together with the identity of the input now
        // at it, so a gone input is replaced by whatever holds the kept row.
        ApplyRows(pending, shown);
        const AppSettings after = SettingsAfterClosing(before, pending);
        EXPECT_EQ(after.audioDeviceIndex, c.shownRow);
        // Every case shows a row of at least 1, so row minus 1 always indexes into the inputs.
        EXPECT_EQ(after.audioDeviceId, c.inputs[static_cast<size_t>(c.shownRow) - 1].id);
    }

    // "No Audio" forgets the identity.
    AppSettings chosen;
    chosen.audioDeviceIndex = 1;
    chosen.audioDeviceId = usb.id;
    PendingSettings pending = OpenPendingSettings(chosen, std::vector<AudioInputEntry>{usb});
    // Row 0 is "No Audio": applying it clears the stored identity, although the input is still
    // listed.
    ApplyRows(pending, {0, 0, 0});
    EXPECT_EQ(SettingsAfterClosing(chosen, pending).audioDeviceId, u"");
}

// AudioRows puts "No Audio" first and then copies the names in order, keeping duplicates and
// non-ASCII characters as given.
TEST(SettingsDialog, AudioListStartsWithNoAudioAndKeepsDuplicatesInOrder) {
    EXPECT_EQ(AudioRows({}), std::vector<std::u16string>{u"No Audio"});
    EXPECT_EQ(
        AudioRows({u"Micro de l'\u00E9quipe", u"USB", u"USB"}),
        (std::vector<std::u16string>{u"No Audio", u"Micro de l'\u00E9quipe", u"USB", u"USB"}));
    EXPECT_EQ(kResolutionRows[0], u"1080p  (1920\u00D71080)");
    EXPECT_EQ(kSettingsHeading, u"\u2699  General Settings");
}

// A ScreenRect gives left, top, right and bottom, so owner {100, 50, 620, 360} is 520 by 310. A
// 460 by 390 dialog then lands at 100 + 60/2 and 50 + (−80)/2, that is {130, 10}. Halves truncate
// toward zero, so −79/2 gives −39, not −40.
TEST(DialogPlacement, CentresOnTheOwnerTruncatingTowardZero) {
    struct Case {
        ScreenRect owner;
        int32_t width;
        int32_t height;
        ScreenPoint at;
    };
    const Case cases[] = {
        {{100, 50, 620, 360}, 460, 390, {130, 10}},      // settings over the main window
        {{100, 50, 620, 360}, 340, 180, {190, 115}},     // About
        {{0, 0, 521, 311}, 340, 180, {90, 65}},          // odd widths: halves truncate
        {{-600, -20, -79, 291}, 460, 390, {-570, -59}},  // left of the primary screen
        {{0, 0, 100, 100}, 341, 181, {-120, -40}},       // owner smaller: -120.5 -> -120
    };
    for (const Case& c : cases) {
        const ScreenPoint at = CentredOn(c.owner, c.width, c.height);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

// Centred as above, then moved only as far as the work area demands.
TEST(DialogPlacement, StaysInsideTheOwnersWorkArea) {
    const ScreenRect primary{0, 0, 1920, 1040};  // a panel below
    const ScreenRect left{-1280, 0, 0, 1024};    // a monitor left of it
    struct Case {
        const char* name;
        ScreenRect owner;
        int32_t width;
        int32_t height;
        ScreenRect workArea;
        ScreenPoint at;
    };
    // "Owner at the origin" centres at {30, −40} and only y moves, down to the top edge 0.
    // "Bottom-right" centres at {1730, 860} and is pulled back to 1920 − 460 and 1040 − 390. A
    // dialog larger than the work area keeps its left and top edges inside. An empty work area
    // turns the clamping off.
    const Case cases[] = {
        {"inside: plain centring", {100, 50, 620, 360}, 460, 390, primary, {130, 10}},
        {"owner at the origin: settings would start 40 px above",
         {0, 0, 520, 310},
         460,
         390,
         primary,
         {30, 0}},
        {"owner in the bottom-right corner",
         {1700, 900, 2220, 1210},
         460,
         390,
         primary,
         {1460, 650}},
        {"under a panel at the top", {200, 20, 720, 330}, 460, 390, {0, 32, 1920, 1080}, {230, 32}},
        {"on the monitor left of the primary",
         {-1300, -100, -780, 210},
         460,
         390,
         left,
         {-1270, 0}},
        {"larger than the work area: its top-left stays in reach",
         {0, 0, 300, 200},
         460,
         390,
         {0, 0, 400, 300},
         {0, 0}},
        {"no monitor known: centred as is", {0, 0, 520, 310}, 460, 390, {}, {30, -40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenPoint at = PlacedOnOwner(c.owner, c.width, c.height, c.workArea);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

// The year passed in goes into the notice and the running version gets the prefix "Version ". The
// description is whichever platform text is passed.
TEST(AboutTexts, CarryTheVersionThePlatformAndTheYearOfOpening) {
    const AboutTexts windows = MakeAboutTexts(2031, kAboutDescriptionWindows);
    EXPECT_EQ(windows.productName, u"Kestrelia");
    EXPECT_EQ(windows.version, u"Version " + std::u16string(kRunningVersion));
    EXPECT_EQ(windows.description, u"Screen Recorder for Windows");
    EXPECT_EQ(windows.site, u"kestrelia.app");
    EXPECT_EQ(windows.notice, u"\u00A9 2031 Kestrelia. All rights reserved.");
    EXPECT_EQ(MakeAboutTexts(2026, kAboutDescriptionLinux).description,
              u"Screen Recorder for Linux");
}

}  // namespace
}  // namespace kestrelia
