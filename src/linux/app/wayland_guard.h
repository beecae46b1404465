#pragma once

#include <functional>

#include "app/display_session.h"
#include "capture/recording_control.h"

namespace kestrelia {

// Passes everything to the real engine, except that a start in a session
// where X11 cannot see the desktop is refused: the user is told why once per
// attempt, and the engine stays Idle.
class WaylandRecordingGuard final : public RecordingControl {
  public:
    // session is asked at every start, since only then does it matter.
    WaylandRecordingGuard(RecordingControl& engine, std::function<DisplaySession()> session);

    // Shows the refusal; set once the window that owns it exists.
    void setRefusalNotice(std::function<void()> notice) { notice_ = std::move(notice); }

    CaptureError start(const CaptureRegion& requested, const std::u16string& path) override;
    void stop() override { engine_.stop(); }
    void pause() override { engine_.pause(); }
    void resume() override { engine_.resume(); }
    RecordingState state() const override { return engine_.state(); }
    CaptureError failure() const override { return engine_.failure(); }

  private:
    RecordingControl& engine_;
    std::function<DisplaySession()> session_;
    std::function<void()> notice_;
};

// The session this process runs in, from its environment and the X display.
DisplaySession CurrentDisplaySession();

}  // namespace kestrelia
