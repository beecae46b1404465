#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrelia {

// The user's choices, kept in memory for the run. Only webcamPosition acts;
// the other two are shown and kept by the settings window.
struct AppSettings {
    int32_t resolutionIndex = 0;
    int32_t audioDeviceIndex = 0;
    int32_t webcamPosition = 0;
};

inline constexpr std::array<std::u16string_view, 3> kResolutionRows = {
    u"1080p  (1920\u00D71080)", u"2K  (2560\u00D71440)", u"4K  (3840\u00D72160)"};

// The audio list starts with this row; device names follow it.
inline constexpr std::u16string_view kNoAudioRow = u"No Audio";

inline constexpr std::array<std::u16string_view, 4> kWebcamPositionRows = {
    u"Top-Left", u"Top-Right", u"Bottom-Left", u"Bottom-Right"};

// A list's "no selection" value, as the platform's combo box reports it.
inline constexpr int32_t kNoSelection = -1;

// Row to select when the window opens for a stored index: an index past the
// end falls back to the last row, so a device that has gone away since the
// last opening selects the last device. Used for resolution and audio; the
// webcam corner is selected as stored, without clamping.
int32_t ClampedInitialRow(int32_t storedIndex, int32_t rowCount);

// The value stored when the user applies: no selection stores 0.
int32_t AppliedValue(int32_t selectedRow);

}  // namespace kestrelia
