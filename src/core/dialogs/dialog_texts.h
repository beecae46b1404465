/*
 * Fixed English texts of the settings and About windows: their captions, the settings heading, the
 * three list labels, the two button captions and one About description for each platform.
 */
#pragma once

#include <string_view>

namespace kestrelia {

// The window's caption, without the gear sign that the heading inside the window adds.
inline constexpr std::u16string_view kSettingsTitle = u"General Settings";
// The gear sign and two spaces before the words.
inline constexpr std::u16string_view kSettingsHeading = u"\u2699  General Settings";
inline constexpr std::u16string_view kResolutionLabel = u"Recording Resolution";
inline constexpr std::u16string_view kAudioDeviceLabel = u"Audio Device";
inline constexpr std::u16string_view kWebcamPositionLabel = u"Webcam Position";
inline constexpr std::u16string_view kCloseButtonText = u"Close";
inline constexpr std::u16string_view kApplySettingsText = u"Apply Settings";

// Caption only; the product name line inside the window comes from MakeAboutTexts.
inline constexpr std::u16string_view kAboutTitle = u"About Kestrelia";
inline constexpr std::u16string_view kAboutDescriptionWindows = u"Screen Recorder for Windows";
inline constexpr std::u16string_view kAboutDescriptionLinux = u"Screen Recorder for Linux";

}  // namespace kestrelia
