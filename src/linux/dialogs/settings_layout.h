#pragma once

#include "core/dialogs/dialog_layout.h"

namespace kestrelia {

// Right of the lists and below the buttons, with a margin: a thick window
// manager frame may take the rest of the settings window but not this.
inline constexpr int kSettingsNeededWidth = 444;
inline constexpr int kSettingsNeededHeight = 302;

}  // namespace kestrelia
