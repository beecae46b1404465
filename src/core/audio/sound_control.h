#pragma once

#include <optional>
#include <string_view>

#include "core/audio/audio_outcome.h"

namespace kestrelia {

// How readying a recording's input went.
enum class SoundPreparation {
    Ready,         // the next recording takes the input's sound, or none was asked for
    InputMissing,  // the input is not there: the next recording has no sound
    Opening,       // the input opens in the background; the platform says when it ended
};

// The sound of the control window's recordings, as the platform records it.
// Called on the user-interface thread.
class SoundControl {
  public:
    virtual ~SoundControl() = default;

    // Before each start: the next recording takes its sound from the input
    // with this stable identity (the source name on Linux, the endpoint id
    // on Windows), or none when it is empty. A platform that opens the input
    // in the background answers Opening, and once the opening has ended or
    // been given up on, calls MainPresenter::onSoundOpened. An earlier
    // opening that has not ended is given up.
    virtual SoundPreparation prepare(std::u16string_view inputId) = 0;
    // After Opening: whether the input was handed to the next recording, or
    // nullopt while no opening has ended or been given up on (a notice that
    // came late, from an opening given up before).
    virtual std::optional<bool> takeOpened() { return std::nullopt; }
    // At any time, also while recording: sound from now on is silence, or not.
    virtual void setMuted(bool muted) = 0;
    // Of the last recording: once it started, and final once it stopped.
    virtual AudioOutcome outcome() const = 0;
};

}  // namespace kestrelia
