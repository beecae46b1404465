#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/audio/audio_input.h"
#include "core/capture/steady_time_source.h"
#include "win32/audio/pcm_sink.h"
#include "win32/audio/wasapi_capture.h"

namespace kestrelia {

// A recording's sound from one capture endpoint: WasapiCapture feeding the
// recording's timeline. Its times are on the steady clock, the one the
// engine's SteadyTimeSource paces the pictures by, so that the timeline
// lines both up.
//
// The endpoint streams from the moment it is opened, and what comes before
// start is let go: an endpoint's first packet can take seconds (Wine's about
// two), which are then spent before the recording rather than in it.
class WasapiAudioInput final : public AudioInput {
  public:
    // Opens and starts the endpoint; null with opened.error set when it is
    // not there or cannot be opened.
    static std::unique_ptr<WasapiAudioInput> Open(const std::u16string& endpointId,
                                                  AudioCaptureOpened& opened);
    ~WasapiAudioInput() override;
    WasapiAudioInput(const WasapiAudioInput&) = delete;
    WasapiAudioInput& operator=(const WasapiAudioInput&) = delete;

    int32_t channelCount() const override { return capture_->channelCount(); }
    bool start(SharedAudioTimeline& timeline) override;
    void stop() override;

  private:
    // Lets the capture thread's sound go until a timeline is there.
    class GatedSink final : public PcmSink {
      public:
        void open(SharedAudioTimeline& timeline);
        void close();
        void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) override;
        void inputFailed(int64_t atUs) override;

      private:
        std::mutex mutex_;
        SharedAudioTimeline* timeline_ = nullptr;  // guarded by mutex_
        bool failedBefore_ = false;                // guarded by mutex_
        int64_t failedAtUs_ = 0;                   // guarded by mutex_
    };

    WasapiAudioInput() = default;

    // Declared first, so that they outlive the capture thread that uses them.
    SteadyMicrosecondClock clock_;
    GatedSink sink_;
    std::unique_ptr<WasapiCapture> capture_;
    bool started_ = false;  // the owner's thread
};

}  // namespace kestrelia
