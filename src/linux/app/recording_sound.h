#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/audio/audio_input.h"
#include "core/audio/sound_control.h"
#include "core/encode/recording_writer.h"

namespace kestrelia {

// The window program's sound: the PulseAudio source chosen in the settings,
// opened afresh for each recording and handed to the engine's writer.
class RecordingSound final : public SoundControl {
  public:
    // Opens the input of that name, giving up after timeoutMs; null when it
    // cannot. Runs on a thread of its own.
    using Opener =
        std::function<std::unique_ptr<AudioInput>(const std::string& name, int timeoutMs)>;

    // A fraction of a second from a running server; a server that does not
    // answer is given up on after this.
    static constexpr int kOpenTimeoutMs = 2000;

    // writer is the engine's; it outlives this object. Without an opener,
    // the input is a PulseAudio source.
    explicit RecordingSound(RecordingWriter& writer, Opener open = {});

    // Opens the source off the user-interface thread, which meanwhile
    // repaints and runs its timers.
    SoundPreparation prepare(std::u16string_view inputId) override;
    void setMuted(bool muted) override { writer_.setAudioMuted(muted); }
    AudioOutcome outcome() const override { return writer_.audioOutcome(); }

  private:
    RecordingWriter& writer_;
    const Opener open_;
};

}  // namespace kestrelia
