#include "core/dialogs/settings_choices.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(SettingsChoices, InitialRowFallsBackToTheLastRowAndApplyStoresNoSelectionAsZero) {
    struct Case {
        int32_t stored;
        int32_t rowCount;
        int32_t row;
    };
    const Case initialRows[] = {
        {0, 3, 0},  {2, 3, 2}, {3, 3, 2},  // past the end: last row
        {2, 2, 1},                         // a device unplugged since the last opening
        {40, 1, 0},                        // only "No Audio" left
    };
    for (const Case& c : initialRows) {
        EXPECT_EQ(ClampedInitialRow(c.stored, c.rowCount), c.row);
    }

    EXPECT_EQ(AppliedValue(kNoSelection), 0);
    EXPECT_EQ(AppliedValue(0), 0);
    EXPECT_EQ(AppliedValue(3), 3);
}

}  // namespace
}  // namespace kestrelia
