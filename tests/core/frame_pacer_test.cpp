#include "core/capture/frame_pacer.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(FramePacer, KeepsTheGridLeavesPausesOutAndSleepsNinetyPercentOfTheTimeLeft) {
    struct Pass {
        RecordingState state;
        int64_t nowMs;
        bool grabDue;
        int64_t sampleTimeMs;
        int64_t afterGrabMs;  // clock when the pass's grab is done
        int64_t sleepMs;
    };
    const Pass passes[] = {
        {RecordingState::Recording, 0, true, 0, 1, 28},        // 32 left after the grab
        {RecordingState::Recording, 30, false, 0, 30, 2},      // 3 left
        {RecordingState::Recording, 32, false, 0, 32, 0},      // 1 left: yield
        {RecordingState::Recording, 33, true, 33, 34, 28},     // on the grid
        {RecordingState::Recording, 130, true, 130, 131, 0},   // late: look again at once
        {RecordingState::Recording, 131, true, 131, 132, 0},   // still behind: back to back
        {RecordingState::Recording, 132, true, 132, 133, 28},  // caught up; the grid did not jump
        {RecordingState::Paused, 140, false, 0, 140, 10},
        {RecordingState::Paused, 1'140, false, 0, 1'140, 10},
        {RecordingState::Recording, 1'150, false, 0, 1'150, 22},   // recording time 140
        {RecordingState::Recording, 1'175, true, 165, 1'176, 28},  // the grid goes on at 165
        {RecordingState::Idle, 1'180, false, 0, 1'180, 10},
    };
    FramePacer pacer(0);
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.nowMs);
        const PacerStep step = pacer.next(pass.state, pass.nowMs);
        EXPECT_EQ(step.grabDue, pass.grabDue);
        if (pass.grabDue) {
            EXPECT_EQ(step.sampleTime100ns, pass.sampleTimeMs * 10'000);
        }
        EXPECT_EQ(pacer.sleepAfterPassMs(pass.afterGrabMs), pass.sleepMs);
    }
    EXPECT_EQ(pacer.pauseTotalMs(), 1'010);
}

}  // namespace
}  // namespace kestrelia
