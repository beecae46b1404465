/*
 * Describes the Settings window's controls as data: class, text, id, style, rectangle at 96 DPI
 * and font. SettingsWindow creates the controls in this order and rescales them later from the
 * same rectangles.
 */
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/dialog_texts.h"

namespace kestrelia {

inline constexpr wchar_t kSettingsWindowClass[] = L"SettingsDlg";

inline constexpr DWORD kSettingsStyle = WS_POPUPWINDOW | WS_CAPTION;
inline constexpr DWORD kSettingsExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

// The values index the font pair kept for each DPI, so Normal must stay 0 and Heading must stay 1.
enum class SettingsFont : uint8_t { Normal, Heading };

struct SettingsControl {
    const wchar_t* className;
    std::u16string_view text;
    // Passed as the child's menu handle, so GetDlgItem finds lists and buttons by it. Labels use 0
    // and are never looked up.
    uint16_t id;  // 0: none
    DWORD style;
    ControlRect rect96;  // client pixels; a list's height includes its drop-down
    SettingsFont font;
};

inline constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
// Owner-drawn, so the parent's WM_DRAWITEM paints these buttons.
inline constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;

// In creation order, which is also the tab order.
inline constexpr std::array<SettingsControl, 9> kSettingsControls = {{
    {L"STATIC", kSettingsHeading, 0, WS_CHILD | WS_VISIBLE | SS_CENTER, kSettingsHeadingRect,
     SettingsFont::Heading},
    {L"STATIC", kResolutionLabel, 0, WS_CHILD | WS_VISIBLE, kResolutionLabelRect,
     SettingsFont::Normal},
    {L"COMBOBOX", u"", kResolutionListId, kListStyle, kResolutionListRect, SettingsFont::Normal},
    {L"STATIC", kAudioDeviceLabel, 0, WS_CHILD | WS_VISIBLE, kAudioDeviceLabelRect,
     SettingsFont::Normal},
    {L"COMBOBOX", u"", kAudioListId, kListStyle, kAudioListRect, SettingsFont::Normal},
    {L"STATIC", kWebcamPositionLabel, 0, WS_CHILD | WS_VISIBLE, kWebcamPositionLabelRect,
     SettingsFont::Normal},
    {L"COMBOBOX", u"", kWebcamPositionListId, kListStyle, kWebcamPositionListRect,
     SettingsFont::Normal},
    {L"BUTTON", kCloseButtonText, kCloseSettingsId, kButtonStyle, kCloseButtonRect,
     SettingsFont::Normal},
    {L"BUTTON", kApplySettingsText, kApplySettingsId, kButtonStyle, kApplyButtonRect,
     SettingsFont::Heading},
}};

}  // namespace kestrelia
