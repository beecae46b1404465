#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/dialogs/about_texts.h"
#include "core/dialogs/dialog_layout.h"

namespace kestrelia {

inline constexpr wchar_t kAboutWindowClass[] = L"AboutDlg";

inline constexpr DWORD kAboutStyle = WS_POPUPWINDOW | WS_CAPTION | WS_VISIBLE;
inline constexpr DWORD kAboutExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

// The control window's fonts, which the About window borrows.
struct AboutFonts {
    HFONT title;     // 24, bold
    HFONT semibold;  // 14, 600
    HFONT normal;    // 14, 400
    HFONT small;     // 12, 400
};

// The text of each of kAboutLines, top to bottom.
inline constexpr std::array<std::u16string AboutTexts::*, kAboutLines.size()> kAboutLineTexts = {
    &AboutTexts::productName, &AboutTexts::version, &AboutTexts::description, &AboutTexts::site,
    &AboutTexts::notice};

// The borrowed font for a line's UiFont.
constexpr HFONT AboutFonts::*AboutFontFor(UiFont font) {
    switch (font) {
        case UiFont::Title:
            return &AboutFonts::title;
        case UiFont::Semibold:
            return &AboutFonts::semibold;
        case UiFont::Small:
            return &AboutFonts::small;
        default:
            return &AboutFonts::normal;
    }
}

}  // namespace kestrelia
