#pragma once

#include <functional>

#include "app/display_session.h"
#include "capture/recording_control.h"

namespace kestrelia {

// Passes everything to the real engine, except that a start in a session
// where X11 cannot see the desktop is refused with WaylandSession, which the
// window shows like any failed start, and the engine stays Idle.
class WaylandRecordingGuard final : public RecordingControl {
  public:
    // session is asked at every start, since only then does it matter.
    WaylandRecordingGuard(RecordingControl& engine, std::function<DisplaySession()> session);

    CaptureError start(const CaptureRegion& requested, const std::u16string& path) override;
    void stop() override { engine_.stop(); }
    void pause() override { engine_.pause(); }
    void resume() override { engine_.resume(); }
    RecordingState state() const override { return engine_.state(); }
    CaptureError failure() const override { return engine_.failure(); }

  private:
    RecordingControl& engine_;
    std::function<DisplaySession()> session_;
};

// The session this process runs in, from its environment and the X display.
DisplaySession CurrentDisplaySession();

}  // namespace kestrelia
