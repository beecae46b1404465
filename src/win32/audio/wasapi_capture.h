#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/capture/stage_timings.h"
#include "win32/audio/pcm_sink.h"

namespace kestrelia {

enum class AudioCaptureError : uint8_t {
    Ok,
    EndpointNotFound,  // no active capture endpoint has that id
    FormatRefused,     // the endpoint gives neither 48 kHz 16-bit PCM nor a format we convert
    DeviceFailed,      // the endpoint could not be opened
    ThreadFailed,      // the capture thread could not be started or did not answer
};

struct AudioCaptureOpened {
    AudioCaptureError error = AudioCaptureError::Ok;
    HRESULT result = S_OK;  // the call that failed, for the log
    int32_t channelCount = 0;
};

// Sound from one capture endpoint, by its id, through WASAPI in shared
// mode, event-driven, on a thread of its own that owns every COM object of
// the stream (in an apartment of its own). Each packet goes to the sink with
// the time the endpoint says its first frame was captured (its QPC
// position), put on the recording clock. The sink holds what the encoder
// has not taken yet, within its own bound; this class holds nothing beyond
// the packet at hand.
//
// Opening tells the channel count, which the sink is made for; start
// then runs the stream into it. An endpoint that fails to start, goes away
// or stops delivering (unplugged, its server gone) is reported to the sink
// as failed once, and the thread ends; stop is still called by the owner.
class WasapiCapture {
  public:
    // Opens the endpoint before this returns, without starting it. The
    // channel count is the endpoint's, at most two. clock is the
    // recording's and must outlive the capture.
    static AudioCaptureOpened Open(const std::u16string& endpointId, MicrosecondClock& clock,
                                   std::unique_ptr<WasapiCapture>& capture);
    ~WasapiCapture();
    WasapiCapture(const WasapiCapture&) = delete;
    WasapiCapture& operator=(const WasapiCapture&) = delete;

    int32_t channelCount() const { return channelCount_; }
    // Starts the stream into sink, which must outlive the capture. Once only.
    void start(PcmSink& sink);
    // Delivers what the endpoint has captured so far, then ends the thread.
    void stop();

  private:
    struct Stream;
    explicit WasapiCapture(MicrosecondClock& clock);
    void run(const std::u16string& endpointId, AudioCaptureOpened& opened, HANDLE openDone);
    void capture(Stream& stream);
    HRESULT deliverPackets(Stream& stream, bool& delivered);

    MicrosecondClock& clock_;
    int32_t channelCount_ = 0;
    // Written by the owner before it sets startEvent_, read by the capture
    // thread only after that.
    PcmSink* sink_ = nullptr;
    // Set by the owner; the thread waits on them beside the endpoint's event.
    HANDLE startEvent_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    std::thread thread_;
};

}  // namespace kestrelia
