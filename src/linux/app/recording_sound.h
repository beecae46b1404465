#pragma once

#include "audio/sound_control.h"
#include "encode/ffmpeg_writer.h"

namespace kestrelia {

// The window program's sound: the PulseAudio source chosen in the settings,
// opened afresh for each recording and handed to the engine's writer.
class RecordingSound final : public SoundControl {
  public:
    // writer is the engine's; it outlives this object.
    explicit RecordingSound(FfmpegWriter& writer) : writer_(writer) {}

    // Opens the source on the user-interface thread: bounded by libpulse's
    // answer, a fraction of a second from a running server, two at most.
    bool prepare(std::u16string_view inputId) override;
    void setMuted(bool muted) override { writer_.setAudioMuted(muted); }
    AudioOutcome outcome() const override { return writer_.audioOutcome(); }

  private:
    FfmpegWriter& writer_;
};

}  // namespace kestrelia
