/*
 * Turns the recording state into what the control window and tray show. ComputeStatus runs after
 * each recording command and returns the updated display clock with the view; the caller must keep
 * that clock and pass it back on the next call, or pause and start times are lost.
 * ComputeTimerTick reads the same clock on each timer tick to redraw the elapsed time. A zero in
 * startTick or pauseStartTick means the tick is not set.
 */
#include "core/app/status_display.h"

namespace kestrelia {

namespace {

std::u16string RecordingCaption(uint32_t elapsedMs) {
    std::u16string caption(kRecordingCaptionPrefix);
    caption += FormatDuration(elapsedMs);
    return caption;
}

}  // namespace

StatusUpdate ComputeStatus(RecordingState state, DisplayClock clock, uint32_t nowTick) {
    StatusView view{};
    view.folderControlsEnabled = state == RecordingState::Idle;

    switch (state) {
        case RecordingState::Recording:
            view.recordImage = ButtonImage::Stop;
            view.pauseImage = ButtonImage::Pause;
            view.timer = TimerCommand::Leave;
            // A zero startTick means timing has not begun, so the first Recording refresh starts
            // it and asks the front-end to start its timer.
            if (clock.startTick == 0) {
                clock.startTick = nowTick;
                view.timer = TimerCommand::Start;
            }
            if (clock.pauseStartTick != 0) {  // a resume: the pause just ended
                // Unsigned subtraction keeps the span right across one wrap of the tick counter;
                // e.g. a pause at 10000 resumed at 13000 adds 3000 ms.
                clock.pausedTotalMs += nowTick - clock.pauseStartTick;
                clock.pauseStartTick = 0;
                view.timer = TimerCommand::Start;
            }
            view.caption = RecordingCaption(clock.elapsedMsAt(nowTick));
            view.tooltip = kRecordingTooltip;
            break;

        case RecordingState::Paused:
            view.recordImage = ButtonImage::Stop;
            view.pauseImage = ButtonImage::Resume;
            view.timer = TimerCommand::Kill;
            // Only the first Paused refresh records when the pause began, so later refreshes keep
            // the caption frozen at that moment.
            if (clock.pauseStartTick == 0) {
                clock.pauseStartTick = nowTick;
            }
            if (clock.startTick != 0 && clock.pauseStartTick != 0) {
                // Shows the time recorded up to the pause, clamped at zero: e.g. start 1000, pause
                // at 61000 and 5000 ms paused before gives 55000 ms.
                const uint32_t sinceStartMs = clock.pauseStartTick - clock.startTick;
                view.caption = RecordingCaption(
                    sinceStartMs > clock.pausedTotalMs ? sinceStartMs - clock.pausedTotalMs : 0);
            } else {
                view.caption = kPausedCaption;
            }
            view.tooltip = kPausedTooltip;
            break;

        case RecordingState::Finishing:
            // The recording is over; Record and Pause wait for its file.
            view.recordImage = ButtonImage::Record;
            view.pauseImage = ButtonImage::PauseDisabled;
            view.timer = TimerCommand::Kill;
            // Clearing the clock makes the next Recording refresh start timing afresh from zero.
            clock = DisplayClock{};
            view.caption = kFinishingCaption;
            view.tooltip = kFinishingTooltip;
            break;

        case RecordingState::Idle:
        default:
            view.recordImage = ButtonImage::Record;
            view.pauseImage = ButtonImage::PauseDisabled;
            view.timer = TimerCommand::Kill;
            clock = DisplayClock{};
            view.caption = kReadyCaption;
            view.tooltip = kReadyTooltip;
            break;
    }
    return {clock, std::move(view)};
}

std::optional<TimerTickView> ComputeTimerTick(const DisplayClock& clock, uint32_t nowTick) {
    if (clock.startTick == 0) {
        return std::nullopt;
    }
    const std::u16string elapsed = FormatDuration(clock.elapsedMsAt(nowTick));
    TimerTickView tick;
    // Both texts come from one formatted duration, so the status line and the tray entry always
    // agree.
    tick.statusCaption = std::u16string(kRecordingCaptionPrefix) + elapsed;
    tick.durationEntry = std::u16string(kDurationEntryPrefix) + elapsed;
    return tick;
}

}  // namespace kestrelia
