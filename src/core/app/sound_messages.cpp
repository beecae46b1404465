/*
 * Supplies the fixed texts of the boxes about a recording's sound: input missing at start, no
 * encoder, and input failing mid-recording.
 */
#include "core/app/sound_messages.h"

namespace kestrelia {

std::u16string SoundInputUnavailableText() {
    return u"The chosen audio input is not available. The recording has no sound.";
}

std::u16string SoundEncoderUnavailableText() {
    return u"The audio encoder is unavailable. The recording has no sound.";
}

std::u16string SoundInputFailedText() {
    return u"The audio input stopped working during the recording. The sound ends there; the "
           u"picture goes on to the end.";
}

}  // namespace kestrelia
