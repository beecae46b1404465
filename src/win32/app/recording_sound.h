#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/audio_input.h"
#include "core/audio/sound_control.h"
#include "core/encode/recording_writer.h"

namespace kestrelia {

// Posted to the notice window when an opening has ended.
inline constexpr UINT WM_SOUND_OPENED = WM_APP + 102;
// The notice window's timer that gives up on an opening that has not ended.
inline constexpr UINT_PTR kSoundOpenTimerId = 1002;

// The window program's sound: the capture endpoint chosen in the settings,
// opened afresh for each recording, on a thread of its own so that the
// window answers meanwhile, and handed to the engine's writer.
class RecordingSound final : public SoundControl {
  public:
    // Opens the endpoint of that id; null when it is not there or cannot be
    // opened. Runs on the opening's own thread, which outlives this object
    // when the opening is given up, so it must own all it touches.
    using Opener = std::function<std::unique_ptr<AudioInput>(const std::u16string& endpointId)>;

    // Opening an endpoint takes a few milliseconds, and up to 200 ms the
    // first time a process touches the audio system under Wine; a driver
    // that hangs is given this long before the input counts as not there.
    static constexpr DWORD kOpenTimeoutMs = 5'000;

    // writer is the engine's; it outlives this object. Without an opener,
    // the input is a WASAPI capture endpoint.
    explicit RecordingSound(RecordingWriter& writer, Opener open = {},
                            DWORD openTimeoutMs = kOpenTimeoutMs);
    // Gives up an opening under way; its thread lets the input go.
    ~RecordingSound() override;
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    // Hears of each opening: WM_SOUND_OPENED once it ended, and a WM_TIMER
    // of kSoundOpenTimerId once it is overdue; both are for
    // MainPresenter::onSoundOpened. Set before the first prepare.
    void setNoticeWindow(HWND window) { noticeWindow_ = window; }

    SoundPreparation prepare(std::u16string_view inputId) override;
    std::optional<bool> takeOpened() override;
    void setMuted(bool muted) override { writer_.setAudioMuted(muted); }
    AudioOutcome outcome() const override { return writer_.audioOutcome(); }

  private:
    struct Opening;

    void giveUpOpening();

    RecordingWriter& writer_;
    const Opener open_;
    const DWORD openTimeoutMs_;
    HWND noticeWindow_ = nullptr;
    // The opening under way and when it is overdue; the user-interface
    // thread's. The opening's thread holds the Opening too.
    std::shared_ptr<Opening> opening_;
    ULONGLONG openingDeadline_ = 0;
};

}  // namespace kestrelia
