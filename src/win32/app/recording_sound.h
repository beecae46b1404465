#pragma once

#include <windows.h>

#include "audio/sound_control.h"
#include "capture/mft_writer.h"

namespace kestrelia {

// The window program's sound: the capture endpoint chosen in the settings,
// opened afresh for each recording and handed to the engine's writer.
class RecordingSound final : public SoundControl {
  public:
    // Opening an endpoint takes a few milliseconds, and up to 200 ms the
    // first time a process touches the audio system under Wine; a driver
    // that hangs is given this long before the input counts as not there.
    static constexpr DWORD kOpenTimeoutMs = 5'000;

    // writer is the engine's; it outlives this object.
    explicit RecordingSound(MftWriter& writer) : writer_(writer) {}

    // Opens the endpoint off the user-interface thread, which goes on
    // painting meanwhile.
    bool prepare(std::u16string_view inputId) override;
    void setMuted(bool muted) override { writer_.setAudioMuted(muted); }
    AudioOutcome outcome() const override { return writer_.audioOutcome(); }

  private:
    MftWriter& writer_;
};

}  // namespace kestrelia
