/*
 * Implements a synchronous Media Foundation audio encoder transform and its class factory, and
 * registers the factory for this process only. A caller sets a 16-bit 48 kHz PCM input type, then
 * an AAC output type with the same channel count. ProcessInput only counts samples into
 * 1024-sample frames, ProcessOutput writes one five-byte frame per call, and a drain message turns
 * any remainder into one last frame. The factory copies its FakeAacBehaviour into every transform
 * it creates.
 */
#include "fake_aac_transform.h"

#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>

#include "win32/capture/com_ptr.h"

namespace kestrelia::test_support {
namespace {

// Samples per channel in one output frame: ProcessInput makes one frame ready for each 1024
// samples it has counted.
constexpr UINT32 kFrameSamples = 1024;

// The reference count starts at one for the creator, and the last Release deletes the object.
class FakeAacTransform final : public IMFTransform {
  public:
    explicit FakeAacTransform(FakeAacBehaviour behaviour) : behaviour_(std::move(behaviour)) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFTransform)) {
            *object = static_cast<IMFTransform*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // The stream layout: one fixed input, one fixed output.
    STDMETHODIMP GetStreamLimits(DWORD* inMin, DWORD* inMax, DWORD* outMin,
                                 DWORD* outMax) override {
        *inMin = *inMax = *outMin = *outMax = 1;
        return S_OK;
    }
    STDMETHODIMP GetStreamCount(DWORD* inputs, DWORD* outputs) override {
        *inputs = *outputs = 1;
        return S_OK;
    }
    STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO* info) override {
        *info = {};
        return S_OK;
    }
    STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
        *info = {};
        // Asks the caller for output buffers of this many bytes; ProcessOutput writes only five of
        // them.
        info->cbSize = 1536;
        return S_OK;
    }
    STDMETHODIMP GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    // No types are offered in either direction, so a caller must build its own types and set them
    // with SetInputType and SetOutputType.
    STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override {
        return MF_E_NO_MORE_TYPES;
    }
    STDMETHODIMP GetOutputAvailableType(DWORD, DWORD, IMFMediaType**) override {
        return MF_E_NO_MORE_TYPES;
    }

    STDMETHODIMP SetInputType(DWORD, IMFMediaType* type, DWORD flags) override {
        GUID subtype{};
        UINT32 bits = 0;
        UINT32 rate = 0;
        UINT32 channels = 0;
        // A missing attribute counts as a refusal. refuseInput makes every input type fail, so a
        // test can see the caller move on to another encoder.
        if (behaviour_.refuseInput || type == nullptr ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_PCM ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) || bits != 16 ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) || rate != 48'000 ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
            (channels != 1 && channels != 2)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        // With MFT_SET_TYPE_TEST_ONLY the type is checked but not stored, so a test query leaves
        // the channel count and the current type as they were.
        if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0) {
            channels_ = channels;
            inputType_ = type;
        }
        return S_OK;
    }
    STDMETHODIMP SetOutputType(DWORD, IMFMediaType* type, DWORD flags) override {
        GUID subtype{};
        UINT32 channels = 0;
        // The output type can only follow an input type, and its channel count must equal the one
        // stored from that input.
        if (inputType_ == nullptr || type == nullptr ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_AAC ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || channels != channels_) {
            return MF_E_INVALIDMEDIATYPE;
        }
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) {
            return S_OK;
        }
        // The stored output type is a fresh copy of the caller's, so the user data added below
        // never reaches the caller's own object.
        ComPtr<IMFMediaType> current;
        HRESULT hr = MFCreateMediaType(&current);
        if (SUCCEEDED(hr)) {
            hr = type->CopyAllItems(current.Get());
        }
        if (SUCCEEDED(hr) && !behaviour_.audioSpecificConfig.empty()) {
            // Twelve zero bytes and then the config, so a reader finds the AudioSpecificConfig
            // after a fixed 12-byte prefix, as in a HEAACWAVEINFO tail. With an empty config no
            // user data is set.
            std::vector<uint8_t> userData(12, 0);
            userData.insert(userData.end(), behaviour_.audioSpecificConfig.begin(),
                            behaviour_.audioSpecificConfig.end());
            hr = current->SetBlob(MF_MT_USER_DATA, userData.data(),
                                  static_cast<UINT32>(userData.size()));
        }
        if (SUCCEEDED(hr)) {
            outputType_ = current;
        }
        return hr;
    }
    STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType** type) override {
        return Current(inputType_, type);
    }
    STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType** type) override {
        return Current(outputType_, type);
    }
    // Always reports that data is accepted; the refusal while a frame waits comes only from
    // ProcessInput.
    STDMETHODIMP GetInputStatus(DWORD, DWORD* flags) override {
        *flags = MFT_INPUT_STATUS_ACCEPT_DATA;
        return S_OK;
    }
    STDMETHODIMP GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
        // Other messages are accepted and ignored. A drain with no leftover samples adds no frame,
        // so input in exact multiples of 1024 gets no padded frame.
        if (message == MFT_MESSAGE_COMMAND_DRAIN && pendingSamples_ > 0) {
            ++readyFrames_;  // the remainder, padded
            pendingSamples_ = 0;
        }
        return S_OK;
    }

    STDMETHODIMP ProcessInput(DWORD, IMFSample* sample, DWORD) override {
        if (outputType_ == nullptr) {
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        }
        // All input is refused while any ready frame is untaken, so the caller must call
        // ProcessOutput until it asks for more input.
        if (readyFrames_ > 0) {
            return MF_E_NOTACCEPTING;
        }
        DWORD bytes = 0;
        HRESULT hr = sample->GetTotalLength(&bytes);
        if (FAILED(hr)) {
            return hr;
        }
        // Bytes become samples per channel at 2 bytes each. For stereo, 5000 bytes give 1250
        // samples: one frame becomes ready and 226 samples stay pending. One large input can make
        // several frames ready at once.
        pendingSamples_ += bytes / (2 * channels_);
        readyFrames_ += static_cast<int>(pendingSamples_ / kFrameSamples);
        pendingSamples_ %= kFrameSamples;
        return S_OK;
    }

    STDMETHODIMP ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* outputs,
                               DWORD* status) override {
        *status = 0;
        // The caller must supply the output sample and its buffer, because the output stream info
        // sets no flag for the transform to allocate them.
        if (count != 1 || outputs[0].pSample == nullptr) {
            return E_INVALIDARG;
        }
        if (readyFrames_ == 0) {
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        }
        ComPtr<IMFMediaBuffer> buffer;
        HRESULT hr = outputs[0].pSample->GetBufferByIndex(0, &buffer);
        BYTE* data = nullptr;
        DWORD capacity = 0;
        if (SUCCEEDED(hr)) {
            hr = buffer->Lock(&data, &capacity, nullptr);
        }
        if (FAILED(hr)) {
            return hr;
        }
        // The first four bytes hold the running frame index in the machine's byte order and the
        // fifth holds the channel count, so a test can check both the order and the number of
        // frames.
        const uint32_t index = framesOut_++;
        std::memcpy(data, &index, 4);
        data[4] = static_cast<BYTE>(channels_);
        buffer->Unlock();
        --readyFrames_;
        return buffer->SetCurrentLength(5);
    }

  private:
    // Hands out the held type with an added reference, which the caller must release; before a
    // type is set it returns MF_E_TRANSFORM_TYPE_NOT_SET.
    static HRESULT Current(const ComPtr<IMFMediaType>& held, IMFMediaType** type) {
        if (held == nullptr) {
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        }
        *type = held.Get();
        (*type)->AddRef();
        return S_OK;
    }

    std::atomic<ULONG> references_{1};
    FakeAacBehaviour behaviour_;
    ComPtr<IMFMediaType> inputType_;
    ComPtr<IMFMediaType> outputType_;
    UINT32 channels_ = 0;
    // Samples per channel counted but not yet making a full frame; after ProcessInput this is
    // always below 1024.
    UINT32 pendingSamples_ = 0;
    int readyFrames_ = 0;
    uint32_t framesOut_ = 0;
};

class FakeAacFactory final : public IClassFactory {
  public:
    explicit FakeAacFactory(FakeAacBehaviour behaviour) : behaviour_(std::move(behaviour)) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // Aggregation is refused. The transform's own first reference is dropped right after
    // QueryInterface, so on success the caller holds the only reference and on failure the
    // transform is deleted.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* transform = new FakeAacTransform(behaviour_);
        const HRESULT hr = transform->QueryInterface(iid, object);
        transform->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  private:
    std::atomic<ULONG> references_{1};
    FakeAacBehaviour behaviour_;
};

}  // namespace

// This object owns the factory's first reference until the destructor releases it. The
// registration lists one PCM input and one AAC output type under the audio encoder category.
LocalFakeAacEncoder::LocalFakeAacEncoder(FakeAacBehaviour behaviour)
    : factory_(new FakeAacFactory(std::move(behaviour))) {
    const MFT_REGISTER_TYPE_INFO input{MFMediaType_Audio, MFAudioFormat_PCM};
    const MFT_REGISTER_TYPE_INFO output{MFMediaType_Audio, MFAudioFormat_AAC};
    registered_ = SUCCEEDED(MFTRegisterLocal(factory_, MFT_CATEGORY_AUDIO_ENCODER,
                                             L"Kestrelia test AAC encoder", MFT_ENUM_FLAG_SYNCMFT,
                                             1, &input, 1, &output));
}

// Unregisters only if registration succeeded, then drops this object's reference to the factory.
LocalFakeAacEncoder::~LocalFakeAacEncoder() {
    if (registered_) {
        MFTUnregisterLocal(factory_);
    }
    factory_->Release();
}

}  // namespace kestrelia::test_support
