#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/button_images.h"
#include "core/app/duration.h"
#include "core/capture/recording_state.h"

namespace kestrelia {

// What the front-end does with its one-second duration timer.
enum class TimerCommand : uint8_t { Leave, Start, Kill };

// Everything the control window and the tray show for one recording state.
struct StatusView {
    std::u16string caption;  // text of the status line
    ButtonImage recordImage;
    ButtonImage pauseImage;
    bool folderControlsEnabled;  // "Browse..." and the folder field; Idle only
    TimerCommand timer;
    std::u16string_view tooltip;  // tray tooltip (static storage)
};

struct StatusUpdate {
    DisplayClock clock;  // the clock after this refresh; the caller keeps it
    StatusView view;
};

// The status refresh that follows every recording command: a pure function of
// the engine's state, the display clock and the tick count now.
StatusUpdate ComputeStatus(RecordingState state, DisplayClock clock, uint32_t nowTick);

// What one tick of the duration timer writes.
struct TimerTickView {
    std::u16string statusCaption;  // "Recording: hh:mm:ss"
    std::u16string durationEntry;  // tray menu's "Duration: hh:mm:ss"
};

// nullopt when no recording is being timed (startTick 0): the tick is ignored.
std::optional<TimerTickView> ComputeTimerTick(const DisplayClock& clock, uint32_t nowTick);

inline constexpr std::u16string_view kReadyCaption = u"Ready to Record";
inline constexpr std::u16string_view kRecordingCaptionPrefix = u"Recording: ";
inline constexpr std::u16string_view kPausedCaption = u"Recording Paused";
inline constexpr std::u16string_view kFinishingCaption = u"Saving...";
inline constexpr std::u16string_view kDurationEntryPrefix = u"Duration: ";
inline constexpr std::u16string_view kInitialDurationEntry = u"Duration: 00:00:00";
inline constexpr std::u16string_view kReadyTooltip = u"Kestrelia - Ready";
inline constexpr std::u16string_view kRecordingTooltip = u"Kestrelia - Recording";
inline constexpr std::u16string_view kPausedTooltip = u"Kestrelia - Paused";
inline constexpr std::u16string_view kFinishingTooltip = u"Kestrelia - Saving";

}  // namespace kestrelia
