#include "app/recording_sound.h"

#include "audio/pulse_audio_capture.h"
#include "platform/utf16_to_utf8.h"

namespace kestrelia {

bool RecordingSound::prepare(std::u16string_view inputId) {
    if (inputId.empty()) {
        writer_.setAudioInput(nullptr);
        return true;
    }
    AudioInputError error = AudioInputError::Ok;
    std::unique_ptr<PulseAudioCapture> input = PulseAudioCapture::Open(Utf16ToUtf8(inputId), error);
    const bool found = input != nullptr;
    writer_.setAudioInput(std::move(input));
    return found;
}

}  // namespace kestrelia
