#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "app/main_layout.h"
#include "dialogs/dialog_texts.h"

namespace kestrelia {

inline constexpr wchar_t kSettingsWindowClass[] = L"SettingsDlg";

inline constexpr int kSettingsWidth = 460;  // outer size at 96 DPI
inline constexpr int kSettingsHeight = 390;
inline constexpr DWORD kSettingsStyle = WS_POPUPWINDOW | WS_CAPTION;
inline constexpr DWORD kSettingsExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

inline constexpr uint16_t kApplySettingsId = 20;
inline constexpr uint16_t kCloseSettingsId = 21;
inline constexpr uint16_t kResolutionListId = 30;
inline constexpr uint16_t kAudioListId = 31;
inline constexpr uint16_t kWebcamPositionListId = 32;

inline constexpr uint32_t kSettingsBackgroundRgb = 0x2D2D30;
inline constexpr uint32_t kSettingsListRgb = 0x3E3E44;
inline constexpr uint32_t kSettingsListTextRgb = 0xE6E6E6;
inline constexpr uint32_t kSettingsLabelTextRgb = 0xDCDCDC;

// The window's own two fonts; the Semibold/Normal tags only name them.
inline constexpr FontStyle kSettingsNormalFont{UiFont::Normal, 14, 400};
inline constexpr FontStyle kSettingsHeadingFont{UiFont::Semibold, 16, 600};

enum class SettingsFont : uint8_t { Normal, Heading };

struct SettingsControl {
    const wchar_t* className;
    std::u16string_view text;
    uint16_t id;  // 0: none
    DWORD style;
    ControlRect rect96;  // client pixels; a list's height includes its drop-down
    SettingsFont font;
};

inline constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
inline constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;

// In creation order, which is also the tab order.
inline constexpr std::array<SettingsControl, 9> kSettingsControls = {{
    {L"STATIC",
     kSettingsHeading,
     0,
     WS_CHILD | WS_VISIBLE | SS_CENTER,
     {0, 14, 460, 24},
     SettingsFont::Heading},
    {L"STATIC",
     kResolutionLabel,
     0,
     WS_CHILD | WS_VISIBLE,
     {24, 80, 200, 16},
     SettingsFont::Normal},
    {L"COMBOBOX", u"", kResolutionListId, kListStyle, {24, 98, 412, 120}, SettingsFont::Normal},
    {L"STATIC",
     kAudioDeviceLabel,
     0,
     WS_CHILD | WS_VISIBLE,
     {24, 138, 200, 16},
     SettingsFont::Normal},
    {L"COMBOBOX", u"", kAudioListId, kListStyle, {24, 156, 412, 160}, SettingsFont::Normal},
    {L"STATIC",
     kWebcamPositionLabel,
     0,
     WS_CHILD | WS_VISIBLE,
     {24, 196, 200, 16},
     SettingsFont::Normal},
    {L"COMBOBOX",
     u"",
     kWebcamPositionListId,
     kListStyle,
     {24, 214, 412, 120},
     SettingsFont::Normal},
    {L"BUTTON",
     kCloseButtonText,
     kCloseSettingsId,
     kButtonStyle,
     {196, 262, 100, 32},
     SettingsFont::Normal},
    {L"BUTTON",
     kApplySettingsText,
     kApplySettingsId,
     kButtonStyle,
     {304, 262, 132, 32},
     SettingsFont::Heading},
}};

}  // namespace kestrelia
