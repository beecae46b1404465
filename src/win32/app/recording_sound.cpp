#include "win32/app/recording_sound.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "win32/audio/wasapi_audio_input.h"

namespace kestrelia {
namespace {

// USER timers may fire up to a tick early; this late, the deadline has
// surely passed when the timer's message comes.
constexpr DWORD kTimerSlackMs = 100;

std::unique_ptr<AudioInput> OpenEndpoint(const std::u16string& endpointId) {
    AudioCaptureOpened opened;
    return WasapiAudioInput::Open(endpointId, opened);
}

}  // namespace

// Shared by the user-interface thread and the opening's thread.
struct RecordingSound::Opening {
    std::mutex mutex;
    bool ended = false;                 // guarded by mutex
    bool givenUp = false;               // guarded by mutex
    std::unique_ptr<AudioInput> input;  // guarded by mutex; null when it did not open
};

RecordingSound::RecordingSound(RecordingWriter& writer, Opener open, DWORD openTimeoutMs)
    : writer_(writer),
      open_(open ? std::move(open) : Opener(OpenEndpoint)),
      openTimeoutMs_(openTimeoutMs) {}

RecordingSound::~RecordingSound() {
    giveUpOpening();
}

SoundPreparation RecordingSound::prepare(std::u16string_view inputId) {
    giveUpOpening();
    writer_.setAudioInput(nullptr);
    if (inputId.empty()) {
        return SoundPreparation::Ready;
    }
    if (noticeWindow_ == nullptr) {
        return SoundPreparation::InputMissing;  // nobody would hear that it opened
    }
    auto opening = std::make_shared<Opening>();
    try {
        // The thread owns copies of all it uses: it may outlive this object.
        std::thread([opening, open = open_, endpointId = std::u16string(inputId),
                     window = noticeWindow_] {
            std::unique_ptr<AudioInput> input = open(endpointId);
            {
                const std::lock_guard lock(opening->mutex);
                if (opening->givenUp) {
                    return;  // nobody takes the input: it goes here
                }
                opening->input = std::move(input);
                opening->ended = true;
            }
            // A window gone meanwhile refuses it, which is fine.
            PostMessageW(window, WM_SOUND_OPENED, 0, 0);
        }).detach();
    } catch (const std::system_error&) {
        return SoundPreparation::InputMissing;
    }
    opening_ = std::move(opening);
    openingDeadline_ = GetTickCount64() + openTimeoutMs_;
    SetTimer(noticeWindow_, kSoundOpenTimerId, openTimeoutMs_ + kTimerSlackMs, nullptr);
    return SoundPreparation::Opening;
}

std::optional<bool> RecordingSound::takeOpened() {
    if (!opening_) {
        return std::nullopt;
    }
    std::unique_ptr<AudioInput> input;
    {
        const std::lock_guard lock(opening_->mutex);
        if (opening_->ended) {
            input = std::move(opening_->input);
        } else if (GetTickCount64() < openingDeadline_) {
            return std::nullopt;  // a notice of an opening given up before
        } else {
            opening_->givenUp = true;
        }
    }
    KillTimer(noticeWindow_, kSoundOpenTimerId);
    opening_.reset();
    const bool opened = input != nullptr;
    writer_.setAudioInput(std::move(input));
    return opened;
}

void RecordingSound::giveUpOpening() {
    if (!opening_) {
        return;
    }
    std::unique_ptr<AudioInput> unused;  // opened, but its notice not yet taken
    {
        const std::lock_guard lock(opening_->mutex);
        opening_->givenUp = true;
        unused = std::move(opening_->input);
    }
    KillTimer(noticeWindow_, kSoundOpenTimerId);
    opening_.reset();
}

}  // namespace kestrelia
