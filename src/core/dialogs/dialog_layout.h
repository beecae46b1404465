#pragma once

#include <array>
#include <cstdint>

#include "core/app/main_layout.h"

namespace kestrelia {

// The settings window: 460 x 390 with its frame, controls in client pixels
// at 96 DPI, on the control window's dark background.
inline constexpr int kSettingsWidth = 460;
inline constexpr int kSettingsHeight = 390;
inline constexpr uint32_t kSettingsListRgb = 0x3E3E44;
inline constexpr uint32_t kSettingsListTextRgb = 0xE6E6E6;
inline constexpr uint32_t kSettingsLabelTextRgb = 0xDCDCDC;
// The window's own two fonts; the UiFont tags only name them.
inline constexpr FontStyle kSettingsNormalFont{UiFont::Normal, 14, 400};
inline constexpr FontStyle kSettingsHeadingFont{UiFont::Semibold, 16, 600};

inline constexpr uint16_t kApplySettingsId = 20;
inline constexpr uint16_t kCloseSettingsId = 21;
inline constexpr uint16_t kResolutionListId = 30;
inline constexpr uint16_t kAudioListId = 31;
inline constexpr uint16_t kWebcamPositionListId = 32;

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

// The About window: 340 x 180 with its frame, five centred lines as wide as
// the window, in the control window's fonts.
inline constexpr int kAboutWidth = 340;
inline constexpr int kAboutHeight = 180;
inline constexpr uint32_t kAboutTextRgb = 0xD2D2D7;

struct AboutLine {
    int y;
    int height;
    UiFont font;
};

// Product name, version, description, web address, notice.
inline constexpr std::array<AboutLine, 5> kAboutLines = {{
    {20, 30, UiFont::Title},
    {58, 20, UiFont::Semibold},
    {84, 18, UiFont::Normal},
    {108, 18, UiFont::Normal},
    {132, 18, UiFont::Small},
}};

// The update's progress window: its inside is 400 x 120, so that the
// Cancel button clears the caption and frame; controls in client pixels at
// 96 DPI, in the system's own colours and font.
inline constexpr int kProgressClientWidth = 400;
inline constexpr int kProgressClientHeight = 120;
inline constexpr ControlRect kProgressStatusRect{16, 14, 368, 20};
inline constexpr ControlRect kProgressBarRect{16, 44, 368, 20};
inline constexpr ControlRect kProgressCancelRect{156, 76, 88, 28};

}  // namespace kestrelia
