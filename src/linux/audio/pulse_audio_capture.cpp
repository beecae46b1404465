#include "linux/audio/pulse_audio_capture.h"

#include <pulse/introspect.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

namespace kestrelia {
namespace {

using Clock = std::chrono::steady_clock;

// How often a bounded wait looks at what libpulse's thread has done.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// Blocks of about 40 ms: each costs libpulse's thread a wake-up, and a
// block's time is taken from its arrival whatever its length, so longer
// ones cost the sound's place on the recording clock nothing. A stop loses
// what the server has not sent yet, under one block: the track's last
// moment is silence instead.
constexpr uint32_t kFragmentMs = 40;
// What the server may hold for a reader that fell behind, at most.
constexpr uint32_t kMaxBufferedMs = 2000;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// The loop's lock, for the calling thread's stay in this scope.
class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* mainloop_;
};

// Waits, the lock released in between, until done() holds (checked under
// the lock) or the deadline passes.
template <typename Done>
bool WaitUnderLock(pa_threaded_mainloop* mainloop, Clock::time_point deadline, Done done) {
    for (;;) {
        {
            const LoopLock lock(mainloop);
            if (done()) {
                return true;
            }
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

struct SourceLookup {
    bool done = false;
    bool found = false;
    std::string name;
    uint8_t channels = 0;
};

void OnSourceInfo(pa_context*, const pa_source_info* source, int endOfList, void* userdata) {
    auto& lookup = *static_cast<SourceLookup*>(userdata);
    if (endOfList != 0) {
        lookup.done = true;
        return;
    }
    lookup.found = true;
    lookup.name = source->name != nullptr ? source->name : "";
    lookup.channels = source->sample_spec.channels;
}

}  // namespace

void PulseAudioCapture::StreamRelease::operator()(pa_stream* stream) const {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

std::unique_ptr<PulseAudioCapture> PulseAudioCapture::Open(const std::string& sourceName,
                                                           AudioInputError& error, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    error = AudioInputError::NoServer;
    std::unique_ptr<PulseAudioCapture> capture(new PulseAudioCapture());
    capture->mainloop_.reset(pa_threaded_mainloop_new());
    if (!capture->mainloop_) {
        return nullptr;
    }
    pa_threaded_mainloop* mainloop = capture->mainloop_.get();
    capture->context_.reset(pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Kestrelia"));
    if (!capture->context_) {
        return nullptr;
    }
    pa_context* context = capture->context_.get();
    pa_context_set_state_callback(context, OnContextState, capture.get());
    // A null server means PULSE_SERVER, then the client configuration.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(mainloop) < 0) {
        return nullptr;
    }
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    const bool settled = WaitUnderLock(mainloop, deadline, [&] {
        state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || state != PA_CONTEXT_READY) {
        capture->closeContext();
        return nullptr;
    }

    SourceLookup lookup;
    PulseOperation operation;
    {
        const LoopLock lock(mainloop);
        const std::string asked = sourceName == "default" ? "@DEFAULT_SOURCE@" : sourceName;
        operation.reset(
            pa_context_get_source_info_by_name(context, asked.c_str(), OnSourceInfo, &lookup));
    }
    const bool answered =
        operation && WaitUnderLock(mainloop, deadline, [&] {
            return lookup.done || pa_operation_get_state(operation.get()) != PA_OPERATION_RUNNING;
        });
    {
        const LoopLock lock(mainloop);
        operation.reset();  // cancelled if still running, so lookup is not written after
    }
    if (!answered || !lookup.done) {
        capture->closeContext();
        return nullptr;
    }
    if (!lookup.found || lookup.channels == 0) {
        error = AudioInputError::SourceGone;
        capture->closeContext();
        return nullptr;
    }
    capture->sourceName_ = lookup.name;
    capture->channelCount_ = std::min<int32_t>(lookup.channels, 2);
    // The stream runs from here, its sound thrown away until start: the
    // server takes a few hundred milliseconds to get a stream going, which
    // would otherwise open every recording with silence.
    bool connected = false;
    {
        const LoopLock lock(mainloop);
        connected = capture->connectStream();
    }
    pa_stream_state_t streamState = PA_STREAM_UNCONNECTED;
    const bool ready = connected && WaitUnderLock(mainloop, deadline, [&] {
                           streamState = pa_stream_get_state(capture->stream_.get());
                           return streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(streamState);
                       });
    if (!ready || streamState != PA_STREAM_READY) {
        // Unloaded between the lookup and the stream.
        error = streamState == PA_STREAM_FAILED ? AudioInputError::SourceGone
                                                : AudioInputError::NoServer;
        {
            const LoopLock lock(mainloop);
            capture->stream_.reset();
        }
        capture->closeContext();
        return nullptr;
    }
    // Sound flows some time after the stream is ready (400 ms from a
    // remapped monitor here); the recording should not open with that gap.
    // A source that sends nothing in time still records, from when it does.
    WaitUnderLock(mainloop, deadline, [&] { return capture->framesArrived_; });
    error = AudioInputError::Ok;
    return capture;
}

PulseAudioCapture::~PulseAudioCapture() {
    stop();
    closeContext();
}

void PulseAudioCapture::closeContext() {
    if (mainloop_ && context_) {
        const LoopLock lock(mainloop_.get());
        context_.reset();
    }
}

bool PulseAudioCapture::connectStream() {
    pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<uint32_t>(kRecordingSampleRate),
                                static_cast<uint8_t>(channelCount_)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_.reset(pa_stream_new(context_.get(), "Recording", &sampleFormat, &map));
    if (!stream_) {
        return false;
    }
    pa_buffer_attr attributes{};
    attributes.maxlength =
        static_cast<uint32_t>(pa_usec_to_bytes(kMaxBufferedMs * 1000, &sampleFormat));
    attributes.fragsize =
        static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &sampleFormat));
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    pa_stream_set_state_callback(stream_.get(), OnStreamState, this);
    pa_stream_set_read_callback(stream_.get(), OnRead, this);
    // Never moved to another source: an unplugged microphone ends the sound
    // rather than recording whatever the server falls back to.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_.get(), sourceName_.c_str(), &attributes, flags) < 0) {
        stream_.reset();
        return false;
    }
    return true;
}

bool PulseAudioCapture::start(SharedAudioTimeline& timeline) {
    const LoopLock lock(mainloop_.get());
    if (!stream_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get()))) {
        return false;
    }
    timeline_ = &timeline;
    failureReported_ = false;
    return true;
}

void PulseAudioCapture::stop() {
    if (!mainloop_) {
        return;
    }
    const LoopLock lock(mainloop_.get());
    if (stream_ && timeline_ != nullptr && pa_stream_get_state(stream_.get()) == PA_STREAM_READY) {
        readAvailable();
    }
    timeline_ = nullptr;
    stream_.reset();
}

void PulseAudioCapture::OnContextState(pa_context* context, void* self) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        static_cast<PulseAudioCapture*>(self)->reportFailure();
    }
}

void PulseAudioCapture::OnStreamState(pa_stream* stream, void* self) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        static_cast<PulseAudioCapture*>(self)->reportFailure();
    }
}

void PulseAudioCapture::OnRead(pa_stream*, size_t, void* self) {
    static_cast<PulseAudioCapture*>(self)->readAvailable();
}

void PulseAudioCapture::readAvailable() {
    pa_stream* stream = stream_.get();
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        const size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(stream));
        const int64_t frames = static_cast<int64_t>(bytes / frameBytes);
        const int64_t capturedAtUs = clock_.blockCapturedAtUs(NowUs(), frames);
        framesArrived_ = true;
        // A hole (data lost in the server) has no samples; the timeline puts
        // silence where the next block's time says sound is missing.
        if (data != nullptr && timeline_ != nullptr) {
            const std::span<const int16_t> samples(static_cast<const int16_t*>(data),
                                                   bytes / sizeof(int16_t));
            timeline_->capture(samples, capturedAtUs);
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioCapture::reportFailure() {
    if (timeline_ != nullptr && !failureReported_) {
        failureReported_ = true;
        timeline_->inputFailed(NowUs());
    }
}

}  // namespace kestrelia
