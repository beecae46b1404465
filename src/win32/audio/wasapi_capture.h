#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "audio/pcm_sink.h"
#include "capture/stage_timings.h"

namespace kestrelia {

enum class AudioCaptureError : uint8_t {
    Ok,
    EndpointNotFound,  // no active capture endpoint has that id
    FormatRefused,     // the endpoint gives neither 48 kHz 16-bit PCM nor a format we convert
    DeviceFailed,      // the endpoint could not be started
    ThreadFailed,      // the capture thread could not be started or did not answer
};

struct AudioCaptureStart {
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
// An endpoint that goes away or stops delivering (unplugged, its server
// gone) is reported to the sink as failed once, and the thread ends; stop
// is still called by the owner.
class WasapiCapture {
  public:
    // The endpoint is opened and started before this returns; the channel
    // count is the endpoint's, at most two. clock is the recording's and
    // must outlive the capture.
    static AudioCaptureStart Start(const std::u16string& endpointId, PcmSink& sink,
                                   MicrosecondClock& clock,
                                   std::unique_ptr<WasapiCapture>& capture);
    ~WasapiCapture();
    WasapiCapture(const WasapiCapture&) = delete;
    WasapiCapture& operator=(const WasapiCapture&) = delete;

    // Delivers what the endpoint has captured so far, then ends the thread.
    void stop();
    int32_t channelCount() const { return channelCount_; }

  private:
    struct Stream;
    WasapiCapture(PcmSink& sink, MicrosecondClock& clock);
    void run(const std::u16string& endpointId, AudioCaptureStart& start, HANDLE started);
    HRESULT deliverPackets(Stream& stream, bool& delivered);

    PcmSink& sink_;
    MicrosecondClock& clock_;
    int32_t channelCount_ = 0;
    // Set by the owner to end the thread; the thread waits on it beside the
    // endpoint's event.
    HANDLE stopEvent_ = nullptr;
    std::thread thread_;
};

}  // namespace kestrelia
