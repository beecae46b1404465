#include "app/recording_sound.h"

#include <memory>
#include <string>

#include "app/off_ui_thread.h"
#include "audio/wasapi_audio_input.h"

namespace kestrelia {

bool RecordingSound::prepare(std::u16string_view inputId) {
    writer_.setAudioInput(nullptr);
    if (inputId.empty()) {
        return true;
    }
    // Shared with the opening thread, which may outlive a timeout.
    struct Opening {
        std::u16string endpointId;
        AudioCaptureOpened opened;
        std::unique_ptr<WasapiAudioInput> input;
    };
    auto opening = std::make_shared<Opening>();
    opening->endpointId = inputId;
    const bool ended = RunOffUiThread(
        [opening] {
            opening->input = WasapiAudioInput::Open(opening->endpointId, opening->opened);
        },
        kOpenTimeoutMs);
    if (!ended || !opening->input) {
        return false;
    }
    writer_.setAudioInput(std::move(opening->input));
    return true;
}

}  // namespace kestrelia
