#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/about_texts.h"

namespace kestrelia {

inline constexpr wchar_t kAboutWindowClass[] = L"AboutDlg";

inline constexpr int kAboutWidth = 340;  // outer size at 96 DPI
inline constexpr int kAboutHeight = 180;
inline constexpr DWORD kAboutStyle = WS_POPUPWINDOW | WS_CAPTION | WS_VISIBLE;
inline constexpr DWORD kAboutExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

inline constexpr uint32_t kAboutBackgroundRgb = 0x2D2D30;
inline constexpr uint32_t kAboutTextRgb = 0xD2D2D7;

// The control window's fonts, which the About window borrows.
struct AboutFonts {
    HFONT title;     // 24, bold
    HFONT semibold;  // 14, 600
    HFONT normal;    // 14, 400
    HFONT small;     // 12, 400
};

// One centred line across the whole window, in client pixels at 96 DPI.
struct AboutLabel {
    std::u16string AboutTexts::*text;
    HFONT AboutFonts::*font;
    int y96;
    int height96;
};

inline constexpr std::array<AboutLabel, 5> kAboutLabels = {{
    {&AboutTexts::productName, &AboutFonts::title, 20, 30},
    {&AboutTexts::version, &AboutFonts::semibold, 58, 20},
    {&AboutTexts::description, &AboutFonts::normal, 84, 18},
    {&AboutTexts::site, &AboutFonts::normal, 108, 18},
    {&AboutTexts::notice, &AboutFonts::small, 132, 18},
}};

}  // namespace kestrelia
