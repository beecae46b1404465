#include <gtest/gtest.h>

#include "app/wayland_guard.h"
#include "app_fakes.h"

namespace kestrelia {
namespace {

TEST(WaylandGuardTest, WaylandSessionIsToldOnceAndNothingRecords) {
    FakeEngine engine;
    int notices = 0;
    WaylandRecordingGuard guard(engine, [] { return DisplaySession{"wayland", true, true}; });
    guard.setRefusalNotice([&notices] { ++notices; });

    EXPECT_NE(guard.start({0, 0, 640, 480}, u"/tmp/a.mp4"), CaptureError::Ok);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(engine.startCount, 0);
    EXPECT_EQ(guard.state(), RecordingState::Idle);
}

TEST(WaylandGuardTest, X11SessionPassesEverythingToTheEngine) {
    FakeEngine engine;
    int notices = 0;
    WaylandRecordingGuard guard(engine, [] { return DisplaySession{"x11", false, true}; });
    guard.setRefusalNotice([&notices] { ++notices; });

    EXPECT_EQ(guard.start({1, 2, 640, 480}, u"/tmp/a.mp4"), CaptureError::Ok);
    EXPECT_EQ(engine.startedRegion, (CaptureRegion{1, 2, 640, 480}));
    guard.pause();
    EXPECT_EQ(guard.state(), RecordingState::Paused);
    guard.resume();
    guard.stop();
    EXPECT_EQ(engine.finishedRecordings, 1);
    EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace kestrelia
