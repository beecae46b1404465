#pragma once

#include <pulse/def.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/audio/audio_input.h"
#include "core/audio/capture_clock.h"
#include "linux/audio/pulse_handles.h"

namespace kestrelia {

enum class AudioInputError {
    Ok,
    NoServer,    // no sound server answered in time
    SourceGone,  // the server has no source of that name
};

// Captures one PulseAudio source (PipeWire's PulseAudio server too) as
// 48 kHz 16-bit PCM, one or two channels as the source has, on libpulse's
// own thread (a pa_threaded_mainloop). Each block read goes into the
// timeline at once, stamped on the steady clock by CaptureClock from the
// times blocks arrive (the server's latency reports are no guide: a
// remapped monitor claimed 600 ms, then 5), so the buffering between the server and the encoder
// is the timeline's, bounded. A source that fails or is unloaded while
// capturing is reported to the timeline as a failed input.
class PulseAudioCapture final : public AudioInput {
  public:
    // Connects to the server that PULSE_SERVER or the client configuration
    // names (never starting one) and looks the source up by name; "default"
    // is the server's default source. Null with error set when it cannot.
    static std::unique_ptr<PulseAudioCapture> Open(const std::string& sourceName,
                                                   AudioInputError& error, int timeoutMs = 2000);
    ~PulseAudioCapture() override;
    PulseAudioCapture(const PulseAudioCapture&) = delete;
    PulseAudioCapture& operator=(const PulseAudioCapture&) = delete;

    int32_t channelCount() const override { return channelCount_; }
    bool start(SharedAudioTimeline& timeline) override;
    void stop() override;

  private:
    struct ThreadedMainloopFree {
        void operator()(pa_threaded_mainloop* mainloop) const {
            pa_threaded_mainloop_stop(mainloop);
            pa_threaded_mainloop_free(mainloop);
        }
    };
    struct StreamRelease {
        void operator()(pa_stream* stream) const;
    };

    PulseAudioCapture() = default;
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    void readAvailable();
    void closeContext();
    bool connectStream();  // under the loop's lock
    void reportFailure();

    // Declared so that the stream goes first, then the context, then the
    // loop whose thread calls back into them.
    std::unique_ptr<pa_threaded_mainloop, ThreadedMainloopFree> mainloop_;
    PulseContext context_;
    std::unique_ptr<pa_stream, StreamRelease> stream_;
    std::string sourceName_;  // the server's name, "default" resolved
    int32_t channelCount_ = 2;

    // Set by start, cleared by stop, on the opening thread under the loop's
    // lock; the loop's thread, which holds the lock in every callback,
    // delivers into it meanwhile and reads (and drops) the sound otherwise.
    SharedAudioTimeline* timeline_ = nullptr;
    bool failureReported_ = false;  // loop thread, under the loop's lock
    CaptureClock clock_;            // loop thread, under the loop's lock
    bool framesArrived_ = false;    // under the loop's lock
};

}  // namespace kestrelia
