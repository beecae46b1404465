/*
 * Readies each recording's sound by opening the chosen input on a helper thread and handing it, or
 * null, to the writer, which then owns it.
 */
#include "linux/app/recording_sound.h"

#include "linux/app/off_ui_thread.h"
#include "linux/audio/pulse_audio_capture.h"
#include "linux/platform/utf16_to_utf8.h"

namespace kestrelia {
namespace {

// The error detail is dropped here; callers only learn whether an input came back.
std::unique_ptr<AudioInput> OpenPulseSource(const std::string& name, int timeoutMs) {
    AudioInputError error = AudioInputError::Ok;
    return PulseAudioCapture::Open(name, error, timeoutMs);
}

}  // namespace

RecordingSound::RecordingSound(RecordingWriter& writer, Opener open)
    : writer_(writer), open_(open ? std::move(open) : Opener(OpenPulseSource)) {}

SoundPreparation RecordingSound::prepare(std::u16string_view inputId) {
    // An empty id means recording without sound: the writer gets null and preparation still
    // reports Ready.
    if (inputId.empty()) {
        writer_.setAudioInput(nullptr);
        return SoundPreparation::Ready;
    }
    const std::string name = Utf16ToUtf8(inputId);
    std::unique_ptr<AudioInput> input =
        RunOffUiThread([this, &name] { return open_(name, kOpenTimeoutMs); });
    const bool found = input != nullptr;
    // Null is handed over too when the open failed, so no earlier input stays with the writer.
    writer_.setAudioInput(std::move(input));
    return found ? SoundPreparation::Ready : SoundPreparation::InputMissing;
}

}  // namespace kestrelia
