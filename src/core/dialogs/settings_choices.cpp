/*
 * Maps stored indices to the rows selected at opening, and selected rows back to stored values.
 */
#include "core/dialogs/settings_choices.h"

#include <algorithm>

namespace kestrelia {

int32_t ClampedInitialRow(int32_t storedIndex, int32_t rowCount) {
    return std::min(storedIndex, rowCount - 1);
}

int32_t AppliedValue(int32_t selectedRow) {
    return selectedRow == kNoSelection ? 0 : selectedRow;
}

}  // namespace kestrelia
