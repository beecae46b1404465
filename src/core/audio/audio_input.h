#pragma once

#include <cstdint>

#include "core/audio/shared_audio_timeline.h"

namespace kestrelia {

// One sound input opened for one recording, as the platform captures it.
// The thread that opened it calls start and stop; the input delivers its
// sound, and its failure, on a thread of its own.
class AudioInput {
  public:
    virtual ~AudioInput() = default;

    // 1 or 2: what the input gives, two at most.
    virtual int32_t channelCount() const = 0;

    // Delivers the sound captured from now on into timeline (capture and
    // inputFailed) until stop; timeline must outlive stop. False when the
    // capture could not begin, which the caller treats as a failed input.
    virtual bool start(SharedAudioTimeline& timeline) = 0;

    // Hands over what was captured and ends delivery: once it returns, no
    // call into the timeline comes any more. Safe to call when not started.
    virtual void stop() = 0;
};

}  // namespace kestrelia
