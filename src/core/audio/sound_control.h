#pragma once

#include <string_view>

#include "audio/audio_outcome.h"

namespace kestrelia {

// The sound of the control window's recordings, as the platform records it.
// Called on the user-interface thread.
class SoundControl {
  public:
    virtual ~SoundControl() = default;

    // Before each start: the next recording takes its sound from the input
    // with this stable identity (the source name on Linux, the endpoint id
    // on Windows), or none when it is empty. False when the input is not
    // there: the recording then has no sound.
    virtual bool prepare(std::u16string_view inputId) = 0;
    // At any time, also while recording: sound from now on is silence, or not.
    virtual void setMuted(bool muted) = 0;
    // Of the last recording: once it started, and final once it stopped.
    virtual AudioOutcome outcome() const = 0;
};

}  // namespace kestrelia
