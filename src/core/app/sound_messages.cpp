#include "app/sound_messages.h"

namespace kestrelia {

std::u16string SoundInputUnavailableText(std::u16string_view input) {
    std::u16string text = u"The audio input \"";
    text += input;
    text += u"\" is not available. The recording has no sound.";
    return text;
}

std::u16string SoundEncoderUnavailableText() {
    return u"The audio encoder is unavailable. The recording has no sound.";
}

std::u16string SoundInputFailedText(std::u16string_view input) {
    std::u16string text = u"The audio input \"";
    text += input;
    text +=
        u"\" stopped during the recording. The sound ends there; the picture goes on to "
        u"the end.";
    return text;
}

}  // namespace kestrelia
