/*
 * Checks the status shown while recording. ComputeStatus maps a RecordingState, the DisplayClock
 * from the previous call and the current millisecond tick to a StatusView and an updated clock.
 * ComputeTimerTick formats the running time from the clock alone. The clock has to be carried from
 * each call into the next, as the fixture does, so that pauses are subtracted and stopping resets
 * it.
 */
#include "core/app/status_display.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

// Every case is computed at tick 15 000, so a clock started at 10 000 shows 5 s. An empty clock
// starts the timer and a running one is left alone. Among these states only Idle enables the
// folder controls, and Paused without a clock shows a plain caption instead of a frozen time.
TEST(ComputeStatus, EachStateShowsItsImagesControlsTimerAndTooltip) {
    struct Case {
        RecordingState state;
        DisplayClock clock;
        ButtonImage recordImage;
        ButtonImage pauseImage;
        bool folderControlsEnabled;
        TimerCommand timer;
        std::u16string_view caption;
        std::u16string_view tooltip;
    };
    const Case cases[] = {
        {RecordingState::Idle,
         {},
         ButtonImage::Record,
         ButtonImage::PauseDisabled,
         true,
         TimerCommand::Kill,
         u"Ready to Record",
         u"Kestrelia - Ready"},
        {RecordingState::Recording,
         {},
         ButtonImage::Stop,
         ButtonImage::Pause,
         false,
         TimerCommand::Start,
         u"Recording: 00:00:00",
         u"Kestrelia - Recording"},
        {RecordingState::Recording,
         {10'000, 0, 0},
         ButtonImage::Stop,
         ButtonImage::Pause,
         false,
         TimerCommand::Leave,
         u"Recording: 00:00:05",
         u"Kestrelia - Recording"},
        {RecordingState::Paused,
         {10'000, 0, 0},
         ButtonImage::Stop,
         ButtonImage::Resume,
         false,
         TimerCommand::Kill,
         u"Recording: 00:00:05",
         u"Kestrelia - Paused"},
        {RecordingState::Paused,
         {},
         ButtonImage::Stop,
         ButtonImage::Resume,
         false,
         TimerCommand::Kill,
         u"Recording Paused",
         u"Kestrelia - Paused"},
        // The file of the recording that ended is being completed.
        {RecordingState::Finishing,
         {10'000, 0, 0},
         ButtonImage::Record,
         ButtonImage::PauseDisabled,
         false,
         TimerCommand::Kill,
         u"Saving...",
         u"Kestrelia - Saving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const StatusView view = ComputeStatus(c.state, c.clock, 15'000).view;
        EXPECT_EQ(view.recordImage, c.recordImage);
        EXPECT_EQ(view.pauseImage, c.pauseImage);
        EXPECT_EQ(view.folderControlsEnabled, c.folderControlsEnabled);
        EXPECT_EQ(view.timer, c.timer);
        EXPECT_EQ(view.caption, c.caption);
        EXPECT_EQ(view.tooltip, c.tooltip);
    }
}

// Drives the display through a recording the way the control window does:
// every command refreshes it, and the timer ticks in between.
class StatusClockTest : public ::testing::Test {
  protected:
    // Keeps the returned clock, so the next call continues from it as the control window would.
    StatusView refresh(RecordingState state, uint32_t nowTick) {
        StatusUpdate update = ComputeStatus(state, clock, nowTick);
        clock = update.clock;
        return update.view;
    }
    // "(ignored)" marks a tick that ComputeTimerTick refuses, as when nothing is running.
    std::u16string tick(uint32_t nowTick) {
        const auto view = ComputeTimerTick(clock, nowTick);
        return view ? view->statusCaption : u"(ignored)";
    }

    DisplayClock clock;
};

TEST_F(StatusClockTest, PauseFreezesTheCaptionAndResumeContinuesWithoutThePause) {
    const uint32_t start = 50'000;
    refresh(RecordingState::Recording, start);
    EXPECT_EQ(tick(start + 3'000), u"Recording: 00:00:03");

    // Pausing 5.7 s in shows 00:00:05 for the whole pause.
    EXPECT_EQ(refresh(RecordingState::Paused, start + 5'700).caption, u"Recording: 00:00:05");
    EXPECT_EQ(refresh(RecordingState::Paused, start + 60'000).caption, u"Recording: 00:00:05");

    // 20 s later: resume continues from the frozen value.
    const StatusView resumed = refresh(RecordingState::Recording, start + 25'700);
    // The repeated Paused refresh kept the pause start at 5 700 ms, so the pause counts 20 000 ms.
    // A tick at 27 000 then shows 27 000 − 20 000, which is 7 s.
    EXPECT_EQ(resumed.timer, TimerCommand::Start);
    EXPECT_EQ(resumed.caption, u"Recording: 00:00:05");
    EXPECT_EQ(tick(start + 27'000), u"Recording: 00:00:07");

    // A second pause adds up with the first.
    refresh(RecordingState::Paused, start + 28'000);
    refresh(RecordingState::Recording, start + 38'000);
    // 20 000 ms from the first pause plus 10 000 ms from 28 000 to 38 000. At 40 000 the elapsed
    // time is 40 000 − 30 000, which is 10 s.
    EXPECT_EQ(clock.pausedTotalMs, 30'000u);
    EXPECT_EQ(tick(start + 40'000), u"Recording: 00:00:10");

    // Stop clears everything, from the moment the file is being completed;
    // the next recording starts again at zero.
    EXPECT_EQ(refresh(RecordingState::Finishing, start + 40'500).caption, u"Saving...");
    EXPECT_EQ(tick(start + 40'800), u"(ignored)");
    const StatusView stopped = refresh(RecordingState::Idle, start + 41'000);
    EXPECT_EQ(stopped.caption, u"Ready to Record");
    EXPECT_EQ(clock.startTick, 0u);
    EXPECT_EQ(clock.pauseStartTick, 0u);
    EXPECT_EQ(clock.pausedTotalMs, 0u);
    EXPECT_EQ(tick(start + 42'000), u"(ignored)");
    EXPECT_EQ(refresh(RecordingState::Recording, start + 50'000).caption, u"Recording: 00:00:00");
}

TEST_F(StatusClockTest, TickCounterWrapAroundKeepsTheElapsedTimeRight) {
    const uint32_t start = 0xFFFF'FFFFu - 4'000;  // 4 s before the counter wraps
    refresh(RecordingState::Recording, start);
    // start + 10 000 wraps past zero in 32 bits, yet the difference is still 10 000 ms. After a 10
    // s pause from 12 000 to 22 000, the tick at 25 000 shows 15 s.
    EXPECT_EQ(tick(start + 10'000), u"Recording: 00:00:10");

    refresh(RecordingState::Paused, start + 12'000);
    EXPECT_EQ(refresh(RecordingState::Paused, start + 15'000).caption, u"Recording: 00:00:12");
    refresh(RecordingState::Recording, start + 22'000);
    EXPECT_EQ(tick(start + 25'000), u"Recording: 00:00:15");
}

TEST_F(StatusClockTest, TimerTickWritesStatusLineAndTrayDurationEntry) {
    refresh(RecordingState::Recording, 1'000);
    // 3 723 000 ms is 1 h, 2 min and 3 s, written with two digits each in both texts.
    const auto view = ComputeTimerTick(clock, 1'000 + 3'723'000);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->statusCaption, u"Recording: 01:02:03");
    EXPECT_EQ(view->durationEntry, u"Duration: 01:02:03");
}

}  // namespace
}  // namespace kestrelia
