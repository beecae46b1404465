#pragma once

#include <cstdint>

#include "app/main_layout.h"

namespace kestrelia {

// The settings window: 460 x 390 with its frame, controls in client pixels.
inline constexpr int kSettingsWidth = 460;
inline constexpr int kSettingsHeight = 390;
// Right of the lists and below the buttons, with a margin: a thick window
// manager frame may take the rest but not this.
inline constexpr int kSettingsNeededWidth = 444;
inline constexpr int kSettingsNeededHeight = 302;

inline constexpr uint32_t kSettingsLabelRgb = 0xDCDCDC;
inline constexpr uint32_t kListBackgroundRgb = 0x3E3E44;
inline constexpr uint32_t kListTextRgb = 0xE6E6E6;

inline constexpr int kSettingsNormalFontPx = 14;
inline constexpr int kSettingsNormalWeight = 400;
inline constexpr int kSettingsHeadingFontPx = 16;
inline constexpr int kSettingsHeadingWeight = 600;

inline constexpr ControlRect kSettingsHeadingRect{0, 14, 460, 24};
inline constexpr ControlRect kResolutionLabelRect{24, 80, 200, 16};
inline constexpr ControlRect kAudioDeviceLabelRect{24, 138, 200, 16};
inline constexpr ControlRect kWebcamPositionLabelRect{24, 196, 200, 16};
// The lists' heights take in their drop-down part.
inline constexpr ControlRect kResolutionListRect{24, 98, 412, 120};
inline constexpr ControlRect kAudioListRect{24, 156, 412, 160};
inline constexpr ControlRect kWebcamPositionListRect{24, 214, 412, 120};
inline constexpr ControlRect kCloseButtonRect{196, 262, 100, 32};
inline constexpr ControlRect kApplyButtonRect{304, 262, 132, 32};

}  // namespace kestrelia
