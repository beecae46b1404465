#include "win32/audio/wasapi_capture.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/audio/audio_timeline.h"
#include "win32/audio/packet_times.h"
#include "win32/audio/pcm_conversion.h"
#include "win32/capture/com_ptr.h"

namespace kestrelia {
namespace {

// The endpoint's own buffer: room for late wake-ups of the thread.
constexpr REFERENCE_TIME kBufferDuration100ns = 2'000'000;  // 200 ms
// Shared mode delivers a packet every few milliseconds, silence included;
// none for this long means the endpoint is gone without saying so (Wine
// goes on signalling, with nothing to read, once its source is unloaded).
constexpr ULONGLONG kSilentEndpointMs = 2'000;
// The first packet may take longer: Wine's comes about 1.8 s after the
// start, later still on a loaded machine.
constexpr ULONGLONG kFirstPacketMs = 15'000;
// Opening an endpoint is local work; beyond this the thread is taken to hang.
constexpr DWORD kOpenTimeoutMs = 10'000;

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, spelled out so that no GUID library is
// needed for it.
constexpr GUID kFloatSubtype = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kPcmSubtype = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct CoTaskMemFreer {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
using MixFormat = std::unique_ptr<WAVEFORMATEX, CoTaskMemFreer>;

class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// COM for the capture thread alone, whatever its owner's apartment is.
class ThreadApartment {
  public:
    ThreadApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ThreadApartment() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ThreadApartment(const ThreadApartment&) = delete;
    ThreadApartment& operator=(const ThreadApartment&) = delete;

  private:
    bool initialised_;
};

std::optional<PcmSampleKind> SampleKindOf(const WAVEFORMATEX& format) {
    GUID subtype{};
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat;
    } else if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        subtype = kFloatSubtype;
    } else if (format.wFormatTag == WAVE_FORMAT_PCM) {
        subtype = kPcmSubtype;
    }
    if (subtype == kFloatSubtype && format.wBitsPerSample == 32) {
        return PcmSampleKind::Float32;
    }
    if (subtype == kPcmSubtype && format.wBitsPerSample == 16) {
        return PcmSampleKind::Int16;
    }
    return std::nullopt;
}

int64_t QpcNow100ns() {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Split so that a counter of many days does not overflow the product.
    const int64_t seconds = counter.QuadPart / frequency.QuadPart;
    const int64_t rest = counter.QuadPart % frequency.QuadPart;
    return seconds * 10'000'000 + rest * 10'000'000 / frequency.QuadPart;
}

}  // namespace

// Everything of the endpoint's stream, owned by the capture thread.
struct WasapiCapture::Stream {
    // The endpoint's event; owned by the thread, outliving the client.
    HANDLE packetReady = nullptr;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioCaptureClient> captureClient;
    PcmSampleKind kind = PcmSampleKind::Int16;
    int32_t endpointChannels = 0;
    int32_t channels = 0;
    // The recording clock less the QPC clock, both in microseconds.
    int64_t clockOffsetUs = 0;
    PacketTimes times;
    std::vector<int16_t> converted;  // reused for every packet
};

namespace {

HRESULT OpenEndpoint(const std::u16string& endpointId, ComPtr<IAudioClient>& client,
                     AudioCaptureError& error) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                  IID_PPV_ARGS(&enumerator));
    if (FAILED(hr)) {
        error = AudioCaptureError::DeviceFailed;
        return hr;
    }
    ComPtr<IMMDevice> device;
    DWORD state = 0;
    hr = enumerator->GetDevice(reinterpret_cast<LPCWSTR>(endpointId.c_str()), &device);
    if (SUCCEEDED(hr)) {
        hr = device->GetState(&state);
    }
    ComPtr<IMMEndpoint> endpoint;
    EDataFlow flow = eRender;
    if (SUCCEEDED(hr)) {
        hr = device.As(&endpoint);
    }
    if (SUCCEEDED(hr)) {
        hr = endpoint->GetDataFlow(&flow);
    }
    if (FAILED(hr) || state != DEVICE_STATE_ACTIVE || flow != eCapture) {
        error = AudioCaptureError::EndpointNotFound;
        return FAILED(hr) ? hr : E_NOTFOUND;
    }
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                          reinterpret_cast<void**>(client.GetAddressOf()));
    if (FAILED(hr)) {
        error = AudioCaptureError::DeviceFailed;
    }
    return hr;
}

// 48 kHz 16-bit in the endpoint's channel count (at most two), converted by
// the audio engine; else the engine's own mix format, when it is 48 kHz
// and a sample kind converted here.
HRESULT InitializeClient(IAudioClient& client, HANDLE event, PcmSampleKind& kind,
                         int32_t& endpointChannels, int32_t& channels, AudioCaptureError& error) {
    WAVEFORMATEX* rawMix = nullptr;
    HRESULT hr = client.GetMixFormat(&rawMix);
    const MixFormat mix(rawMix);
    if (FAILED(hr) || mix == nullptr || mix->nChannels == 0) {
        error = AudioCaptureError::FormatRefused;
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    channels = std::min<int32_t>(mix->nChannels, 2);
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    WAVEFORMATEX wanted{};
    wanted.wFormatTag = WAVE_FORMAT_PCM;
    wanted.nChannels = static_cast<WORD>(channels);
    wanted.nSamplesPerSec = kRecordingSampleRate;
    wanted.wBitsPerSample = 16;
    wanted.nBlockAlign = static_cast<WORD>(channels * 2);
    wanted.nAvgBytesPerSec = wanted.nSamplesPerSec * wanted.nBlockAlign;
    hr = client.Initialize(
        AUDCLNT_SHAREMODE_SHARED,
        flags | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
        kBufferDuration100ns, 0, &wanted, nullptr);
    kind = PcmSampleKind::Int16;
    endpointChannels = channels;
    if (FAILED(hr)) {
        const std::optional<PcmSampleKind> mixKind = SampleKindOf(*mix);
        if (!mixKind || mix->nSamplesPerSec != static_cast<DWORD>(kRecordingSampleRate)) {
            error = AudioCaptureError::FormatRefused;
            return hr;
        }
        hr = client.Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration100ns, 0, mix.get(),
                               nullptr);
        kind = *mixKind;
        endpointChannels = mix->nChannels;
    }
    if (SUCCEEDED(hr)) {
        hr = client.SetEventHandle(event);
    }
    if (FAILED(hr)) {
        error = AudioCaptureError::DeviceFailed;
    }
    return hr;
}

}  // namespace

AudioCaptureOpened WasapiCapture::Open(const std::u16string& endpointId, MicrosecondClock& clock,
                                       std::unique_ptr<WasapiCapture>& capture) {
    std::unique_ptr<WasapiCapture> created(new WasapiCapture(clock));
    AudioCaptureOpened opened;
    ScopedHandle openDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (created->startEvent_ == nullptr || created->stopEvent_ == nullptr ||
        openDone.get() == nullptr) {
        return {AudioCaptureError::ThreadFailed, HRESULT_FROM_WIN32(GetLastError()), 0};
    }
    try {
        created->thread_ =
            std::thread([endpointId, &opened, handle = openDone.get(), self = created.get()] {
                self->run(endpointId, opened, handle);
            });
    } catch (const std::system_error&) {
        return {AudioCaptureError::ThreadFailed, E_FAIL, 0};
    }
    if (WaitForSingleObject(openDone.get(), kOpenTimeoutMs) != WAIT_OBJECT_0) {
        // The thread sees the stop once it is open; the join then waits for
        // whatever call it hangs in to come back.
        SetEvent(created->stopEvent_);
        created->thread_.join();
        return {AudioCaptureError::ThreadFailed, HRESULT_FROM_WIN32(WAIT_TIMEOUT), 0};
    }
    if (opened.error != AudioCaptureError::Ok) {
        created->thread_.join();
        return opened;
    }
    created->channelCount_ = opened.channelCount;
    capture = std::move(created);
    return opened;
}

WasapiCapture::WasapiCapture(MicrosecondClock& clock)
    : clock_(clock),
      startEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WasapiCapture::~WasapiCapture() {
    stop();
    for (HANDLE event : {startEvent_, stopEvent_}) {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
}

void WasapiCapture::start(PcmSink& sink) {
    if (sink_ == nullptr) {
        sink_ = &sink;
        SetEvent(startEvent_);
    }
}

void WasapiCapture::stop() {
    if (thread_.joinable()) {
        SetEvent(stopEvent_);
        thread_.join();
    }
}

void WasapiCapture::run(const std::u16string& endpointId, AudioCaptureOpened& opened,
                        HANDLE openDone) {
    ThreadApartment apartment;
    ScopedHandle packetReady(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Stream stream;
    stream.packetReady = packetReady.get();
    AudioCaptureError error = AudioCaptureError::Ok;
    HRESULT hr = packetReady.get() != nullptr ? OpenEndpoint(endpointId, stream.client, error)
                                              : HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) {
        hr = InitializeClient(*stream.client.Get(), packetReady.get(), stream.kind,
                              stream.endpointChannels, stream.channels, error);
    }
    if (SUCCEEDED(hr)) {
        hr = stream.client->GetService(IID_PPV_ARGS(&stream.captureClient));
    }
    if (FAILED(hr) && error == AudioCaptureError::Ok) {
        error = AudioCaptureError::DeviceFailed;
    }
    opened = {error, hr, stream.channels};
    // opened belongs to the opening thread again from here on.
    SetEvent(openDone);
    if (error != AudioCaptureError::Ok) {
        return;
    }
    const HANDLE commands[] = {stopEvent_, startEvent_};
    if (WaitForMultipleObjects(2, commands, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
        return;  // stopped before it started
    }
    stream.clockOffsetUs = clock_.nowUs() - QpcNow100ns() / 10;
    if (FAILED(stream.client->Start())) {
        sink_->inputFailed(clock_.nowUs());
        return;
    }
    capture(stream);
    stream.client->Stop();
}

void WasapiCapture::capture(Stream& stream) {
    const HANDLE events[] = {stopEvent_, stream.packetReady};
    ULONGLONG lastSoundMs = GetTickCount64();
    ULONGLONG allowedSilenceMs = kFirstPacketMs;
    for (;;) {
        const DWORD woken =
            WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(kSilentEndpointMs));
        const bool stopping = woken == WAIT_OBJECT_0;
        bool delivered = false;
        // On stop, what the endpoint holds is still delivered. A wait that
        // times out is judged by the silence it leaves.
        HRESULT hr = S_OK;
        if (woken == WAIT_OBJECT_0 || woken == WAIT_OBJECT_0 + 1) {
            hr = deliverPackets(stream, delivered);
        } else if (woken != WAIT_TIMEOUT) {
            hr = HRESULT_FROM_WIN32(GetLastError());
        }
        const ULONGLONG nowMs = GetTickCount64();
        if (delivered) {
            lastSoundMs = nowMs;
            allowedSilenceMs = kSilentEndpointMs;
        }
        if (FAILED(hr) || (!stopping && nowMs - lastSoundMs > allowedSilenceMs)) {
            sink_->inputFailed(clock_.nowUs());
            break;
        }
        if (stopping) {
            break;
        }
    }
}

HRESULT WasapiCapture::deliverPackets(Stream& stream, bool& delivered) {
    UINT32 packetFrames = 0;
    HRESULT hr = stream.captureClient->GetNextPacketSize(&packetFrames);
    while (SUCCEEDED(hr) && packetFrames > 0) {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 qpcPosition100ns = 0;
        hr = stream.captureClient->GetBuffer(&data, &frames, &flags, nullptr, &qpcPosition100ns);
        if (FAILED(hr)) {
            break;
        }
        if (hr == AUDCLNT_S_BUFFER_EMPTY || frames == 0) {
            break;
        }
        stream.converted.clear();
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr) {
            stream.converted.assign(size_t{frames} * static_cast<size_t>(stream.channels), 0);
        } else {
            AppendPcm16(data, frames, stream.kind, stream.endpointChannels, stream.channels,
                        stream.converted);
        }
        hr = stream.captureClient->ReleaseBuffer(frames);
        // An endpoint that gives no position is taken to have captured the
        // packet just now, its last frame at this instant.
        const int64_t reportedUs =
            qpcPosition100ns != 0 && (flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR) == 0
                ? static_cast<int64_t>(qpcPosition100ns / 10) + stream.clockOffsetUs
                : clock_.nowUs() - int64_t{frames} * 1'000'000 / kRecordingSampleRate;
        if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0) {
            stream.times.restart();
        }
        const int64_t captureTimeUs = stream.times.place(reportedUs, frames);
        sink_->capture(stream.converted, captureTimeUs);
        delivered = true;
        if (SUCCEEDED(hr)) {
            hr = stream.captureClient->GetNextPacketSize(&packetFrames);
        }
    }
    return hr;
}

}  // namespace kestrelia
