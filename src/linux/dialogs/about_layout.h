#pragma once

#include "core/dialogs/dialog_layout.h"

namespace kestrelia {

// The longest About line takes some 240 pixels; the lowest ends at 150.
inline constexpr int kAboutNeededWidth = 300;
inline constexpr int kAboutNeededHeight = 158;

}  // namespace kestrelia
