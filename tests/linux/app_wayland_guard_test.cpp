/*
 * Tests that the recording guard checks the display session before it records. The session comes
 * from a callback, so no real session is needed. In a Wayland session the start is refused with
 * WaylandSession, the fake engine is never started, and the state stays Idle. In an X11 session
 * start, pause, resume and stop all reach the engine.
 */
#include <gtest/gtest.h>

#include "app/wayland_guard.h"
#include "app_fakes.h"

namespace kestrelia {
namespace {

TEST(WaylandGuardTest, WaylandSessionIsRefusedAndNothingRecords) {
    FakeEngine engine;
    WaylandRecordingGuard guard(engine, [] { return DisplaySession{"wayland", true, true}; });

    EXPECT_EQ(guard.start({0, 0, 640, 480}, u"/tmp/a.mp4"), CaptureError::WaylandSession);
    EXPECT_EQ(engine.startCount, 0);
    EXPECT_EQ(guard.state(), RecordingState::Idle);
}

TEST(WaylandGuardTest, X11SessionPassesEverythingToTheEngine) {
    FakeEngine engine;
    WaylandRecordingGuard guard(engine, [] { return DisplaySession{"x11", false, true}; });

    EXPECT_EQ(guard.start({1, 2, 640, 480}, u"/tmp/a.mp4"), CaptureError::Ok);
    // The region must reach the engine unchanged, including its non-zero offset.
    EXPECT_EQ(engine.startedRegion, (CaptureRegion{1, 2, 640, 480}));
    guard.pause();
    EXPECT_EQ(guard.state(), RecordingState::Paused);
    guard.resume();
    guard.stop();
    EXPECT_EQ(engine.finishedRecordings, 1);
}

}  // namespace
}  // namespace kestrelia
