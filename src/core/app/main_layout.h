/*
 * Fixed layout of the control window: outer size, colours, the font table, the image-button row
 * with each button's first image, control rectangles in 96-DPI client pixels, and fixed texts.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/app/button_images.h"
#include "core/app/commands.h"

namespace kestrelia {

// The control window: a fixed 520 x 310 outer size (frame included), dark
// background, controls placed in client pixels.
inline constexpr int kMainWindowWidth = 520;
inline constexpr int kMainWindowHeight = 310;
inline constexpr uint32_t kBackgroundRgb = 0x2D2D30;
inline constexpr uint32_t kStatusCaptionRgb = 0x4F46E5;
inline constexpr uint32_t kLabelTextRgb = 0xFFFFFF;

enum class UiFont : uint8_t { Title, Normal, Semibold, Small, Status };

struct FontStyle {
    UiFont font;
    int heightPx;  // cell height
    int weight;
};

inline constexpr std::u16string_view kUiFontFace = u"Segoe UI";
// Rows follow UiFont's order, so each enum value equals its row's index.
inline constexpr std::array<FontStyle, 5> kUiFonts = {{
    {UiFont::Title, 24, 700},
    {UiFont::Normal, 14, 400},
    {UiFont::Semibold, 14, 600},
    {UiFont::Small, 12, 400},
    {UiFont::Status, 22, 700},
}};

struct ControlRect {
    int x;
    int y;
    int width;
    int height;
};

// The six image buttons, left to right: 48 x 48, 27 apart, from x = 47.
struct ImageButtonPlace {
    uint16_t id;
    ButtonImage initialImage;
};
// Listed left to right, and the index goes to ImageButtonRect; this order differs from
// ButtonImage, with FullScreen before Region, and the webcam button starts on WebcamOff.
inline constexpr std::array<ImageButtonPlace, 6> kImageButtons = {{
    {kCommandRecord, ButtonImage::Record},
    {kCommandPauseResume, ButtonImage::Pause},
    {kCommandFullScreen, ButtonImage::FullScreen},
    {kCommandSelectRegion, ButtonImage::Region},
    {kCommandMicrophone, ButtonImage::MicrophoneOn},
    {kCommandWebcam, ButtonImage::WebcamOff},
}};
inline constexpr int kImageButtonSize = 48;
inline constexpr int kImageButtonCornerRadius = 10;
// The stride of 75 is the 48-pixel button plus the 27-pixel gap: index 5 gives x = 422, ending at
// 470.
constexpr ControlRect ImageButtonRect(int index) {
    return {47 + 75 * index, 60, kImageButtonSize, kImageButtonSize};
}

inline constexpr ControlRect kTitleRect{0, 10, 500, 32};
inline constexpr ControlRect kFolderLabelRect{30, 130, 100, 20};
// The label ends at x = 130 where the field starts; the field ends at 410, leaving 10 pixels
// before the browse button, which ends at 490.
inline constexpr ControlRect kFolderFieldRect{130, 128, 280, 24};
inline constexpr ControlRect kBrowseRect{420, 128, 70, 24};
inline constexpr ControlRect kStatusRect{0, 170, 500, 30};
// Starts 5 pixels below the status line, which ends at y = 200.
inline constexpr ControlRect kFooterRect{0, 205, 500, 18};

inline constexpr std::u16string_view kTitleText = u"Kestrelia";
inline constexpr std::u16string_view kFolderLabelText = u"Output Folder:";
inline constexpr std::u16string_view kBrowseText = u"Browse...";
inline constexpr std::u16string_view kSelectFolderTitle = u"Select Output Folder";
inline constexpr std::u16string_view kGeneralSettingsEntry = u"General Settings...";

// One line: the web address, the version and the year the window was made.
std::u16string FooterText(int year);

}  // namespace kestrelia
