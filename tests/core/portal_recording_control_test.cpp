/*
 * Tests the portal recording control. Start connects the portal stream, scales the region from the
 * selector's screen into the stream's pixels and starts the engine. A portal failure is passed
 * back with nothing started, an engine failure releases the stream, and a start while recording
 * asks the portal nothing.
 */
#include "core/capture/portal_recording_control.h"

#include <gtest/gtest.h>

#include "fake_recording_control.h"

namespace kestrelia {
namespace {

// The portal's stream as the control sees it: what connect answers, and
// how often the stream was opened and let go.
struct FakeStream {
    // The value connect returns; any failure set here is what start should pass back unchanged.
    CaptureError result = CaptureError::Ok;
    StreamSize size{1920, 1080};
    int connects = 0;
    int releases = 0;

    // Both callbacks capture this, so the FakeStream must outlive the control built from them.
    PortalRecordingControl::Stream functions() {
        return {[this](StreamSize& out) {
                    ++connects;
                    out = size;
                    return result;
                },
                [this] { ++releases; }};
    }
};

// The control window's screen, 1280x720 in the selector's pixels.
CaptureRegion Screen() {
    return {0, 0, 1280, 720};
}

TEST(PortalRecordingControlTest, StartMapsTheRegionIntoTheStreamsPixels) {
    FakeEngine engine;
    FakeStream stream;
    PortalRecordingControl control(engine, stream.functions(), Screen);

    ASSERT_EQ(control.start({100, 50, 640, 360}, u"/tmp/a.mp4"), CaptureError::Ok);
    // The stream is 1920x1080 against a 1280x720 screen, a factor of 1.5: 100,50,640,360 becomes
    // 150,75,960,540.
    EXPECT_EQ(engine.startedRegion, (CaptureRegion{150, 75, 960, 540}));
    EXPECT_EQ(stream.connects, 1);
    control.stop();
    ASSERT_EQ(control.start(Screen(), u"/tmp/b.mp4"), CaptureError::Ok);
    EXPECT_EQ(engine.startedRegion, (CaptureRegion{0, 0, 1920, 1080}));
    EXPECT_EQ(stream.releases, 0);  // the engine's grabber closes what it opened
}

TEST(PortalRecordingControlTest, PortalFailuresReachTheWindowAndNothingStarts) {
    for (const CaptureError failure : {CaptureError::PortalUnavailable,
                                       CaptureError::ChoiceCancelled, CaptureError::PortalFailed}) {
        FakeEngine engine;
        FakeStream stream;
        stream.result = failure;
        PortalRecordingControl control(engine, stream.functions(), Screen);
        // Each portal failure comes back as it is, the engine is never started and the state stays
        // Idle.
        EXPECT_EQ(control.start(Screen(), u"/tmp/a.mp4"), failure);
        EXPECT_EQ(engine.startCount, 0);
        EXPECT_EQ(control.state(), RecordingState::Idle);
    }
}

TEST(PortalRecordingControlTest, AnEngineThatCannotStartLetsTheStreamGo) {
    FakeEngine engine;
    engine.startResult = CaptureError::OutputUnwritable;
    FakeStream stream;
    PortalRecordingControl control(engine, stream.functions(), Screen);
    EXPECT_EQ(control.start(Screen(), u"/nowhere/a.mp4"), CaptureError::OutputUnwritable);
    // The stream opened for the failed start is released exactly once.
    EXPECT_EQ(stream.releases, 1);
}

TEST(PortalRecordingControlTest, AStartWhileRecordingNeverAsksThePortalAgain) {
    FakeEngine engine;
    FakeStream stream;
    PortalRecordingControl control(engine, stream.functions(), Screen);
    ASSERT_EQ(control.start(Screen(), u"/tmp/a.mp4"), CaptureError::Ok);
    // Its result is ignored; what matters is that connect stays at one and nothing is released.
    control.start(Screen(), u"/tmp/b.mp4");
    EXPECT_EQ(stream.connects, 1);
    EXPECT_EQ(stream.releases, 0);
}

}  // namespace
}  // namespace kestrelia
