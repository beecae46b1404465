#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelia {

// The user's choices, kept in memory for the run. The resolution is shown
// and kept by the settings window; the audio input is recorded; the corner
// places the webcam overlay.
struct AppSettings {
    int32_t resolutionIndex = 0;
    // The audio list's row: 0 is "No Audio". Kept beside the identity for
    // settings stored before it, which have only the row.
    int32_t audioDeviceIndex = 0;
    int32_t webcamPosition = 0;
    // The chosen input's stable identity (the source name on Linux, the
    // endpoint id on Windows); empty with "No Audio" or when unknown.
    std::u16string audioDeviceId;
};

// An audio input as the settings list shows it.
struct AudioInputEntry {
    std::u16string id;  // stable identity; empty where the platform has none
    std::u16string name;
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
