/*
 * Holds the webcam warning caption and each platform's advice text, shown when the camera cannot
 * be opened.
 */
#pragma once

#include <string_view>

namespace kestrelia {

inline constexpr std::u16string_view kWebcamWarningCaption = u"Webcam";

// Where Windows users grant camera access.
inline constexpr std::u16string_view kWebcamUnavailableTextWindows =
    u"Unable to open webcam.\nPlease check camera access in\n"
    u"Windows Settings \u2192 Privacy \u2192 Camera.";

// The Linux advice points at a missing or busy camera.
inline constexpr std::u16string_view kWebcamUnavailableTextLinux =
    u"Unable to open webcam.\nPlease check that a camera is connected\n"
    u"and not in use by another program.";

}  // namespace kestrelia
