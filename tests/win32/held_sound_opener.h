#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/audio/audio_input.h"
#include "win32/app/recording_sound.h"

namespace kestrelia::test_support {

// An opener for RecordingSound whose openings wait until the test releases
// them, and whose inputs say when they are let go. The openings' threads
// share its state, so that they may outlive the test's objects.
class HeldSoundOpener {
  public:
    static constexpr DWORD kHeldAtMostMs = 120'000;

    RecordingSound::Opener opener() const {
        return [state = state_](const std::u16string&) -> std::unique_ptr<AudioInput> {
            ++state->opens;
            SetEvent(state->entered.get());
            WaitForSingleObject(state->release.get(), kHeldAtMostMs);
            return std::make_unique<Input>(state);
        };
    }
    void release() const { SetEvent(state_->release.get()); }
    int opens() const { return state_->opens.load(); }
    bool entered() const { return WaitForSingleObject(state_->entered.get(), 0) == WAIT_OBJECT_0; }
    // Whether an input it opened was destroyed within timeoutMs.
    bool inputGone(DWORD timeoutMs) const {
        return WaitForSingleObject(state_->inputGone.get(), timeoutMs) == WAIT_OBJECT_0;
    }

  private:
    struct State {
        std::shared_ptr<void> entered{CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle};
        std::shared_ptr<void> release{CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle};
        std::shared_ptr<void> inputGone{CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle};
        std::atomic<int> opens{0};
    };

    // Mono, and silent: the recording's track is its timeline's padding.
    class Input final : public AudioInput {
      public:
        explicit Input(std::shared_ptr<State> state) : state_(std::move(state)) {}
        ~Input() override { SetEvent(state_->inputGone.get()); }
        int32_t channelCount() const override { return 1; }
        bool start(SharedAudioTimeline&) override { return true; }
        void stop() override {}

      private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kestrelia::test_support
