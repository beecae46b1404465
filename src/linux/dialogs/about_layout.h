#pragma once

#include <array>
#include <cstdint>

#include "app/main_layout.h"

namespace kestrelia {

// The About window: 340 x 180 with its frame, five centred lines as wide
// as the window, in the main window's fonts.
inline constexpr int kAboutWidth = 340;
inline constexpr int kAboutHeight = 180;
// The longest line takes some 240 pixels; the lowest ends at 150.
inline constexpr int kAboutNeededWidth = 300;
inline constexpr int kAboutNeededHeight = 158;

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

}  // namespace kestrelia
