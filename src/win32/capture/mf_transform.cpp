/*
 * Wraps the Media Foundation calls an encoder transform needs: enumerating and owning activation
 * objects, reading stream ids, making samples to write output into, pulling one output, copying
 * its bytes, and sending the start, end and drain messages. FindTransforms gives an empty list on
 * failure, ReadStreamIds falls back to 0 and 0, and BeginStreaming ignores the transform's
 * answers.
 */
#include "win32/capture/mf_transform.h"

#include <mfapi.h>

#include <utility>

namespace kestrelia {

std::vector<ComPtr<IMFActivate>> FindTransforms(const GUID& category,
                                                const MFT_REGISTER_TYPE_INFO& input,
                                                const MFT_REGISTER_TYPE_INFO& output,
                                                UINT32 flags) {
    IMFActivate** found = nullptr;
    UINT32 count = 0;
    std::vector<ComPtr<IMFActivate>> transforms;
    // On failure the list is empty and there is no array to free.
    if (FAILED(MFTEnumEx(category, flags, &input, &output, &found, &count))) {
        return transforms;
    }
    for (UINT32 index = 0; index < count; ++index) {
        ComPtr<IMFActivate> transform;
        transform.Attach(found[index]);  // takes over the reference the array held
        transforms.push_back(std::move(transform));
    }
    // The array itself is freed only after every reference in it has been taken over.
    CoTaskMemFree(found);
    return transforms;
}

void ReadStreamIds(IMFTransform& transform, DWORD& inputStreamId, DWORD& outputStreamId) {
    // Asks for exactly one input and one output id; any failure, such as a transform with fixed
    // streams refusing the call, leaves both at 0.
    if (FAILED(transform.GetStreamIDs(1, &inputStreamId, 1, &outputStreamId))) {
        inputStreamId = 0;
        outputStreamId = 0;
    }
}

HRESULT CreateBufferSample(DWORD bytes, DWORD alignment, ComPtr<IMFSample>& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    // MFCreateAlignedMemoryBuffer takes the alignment less one, so a cbAlignment of 16 is passed
    // as 15.
    HRESULT hr = alignment > 1 ? MFCreateAlignedMemoryBuffer(bytes, alignment - 1, &buffer)
                               : MFCreateMemoryBuffer(bytes, &buffer);
    ComPtr<IMFSample> created;
    if (SUCCEEDED(hr)) {
        hr = MFCreateSample(&created);
    }
    if (SUCCEEDED(hr)) {
        hr = created->AddBuffer(buffer.Get());
    }
    if (SUCCEEDED(hr)) {
        sample = std::move(created);
    }
    return hr;
}

HRESULT CreateOutputSample(IMFTransform& transform, DWORD streamId, DWORD bytesWhenUnsaid,
                           ComPtr<IMFSample>& sample) {
    // Cleared first so that a null sample after success tells the caller the transform provides
    // its own.
    sample.Reset();
    MFT_OUTPUT_STREAM_INFO info{};
    const HRESULT hr = transform.GetOutputStreamInfo(streamId, &info);
    if (FAILED(hr) || (info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0) {
        return hr;
    }
    return CreateBufferSample(info.cbSize > 0 ? info.cbSize : bytesWhenUnsaid, info.cbAlignment,
                              sample);
}

HRESULT ProcessOneOutput(IMFTransform& transform, DWORD streamId, IMFSample* reusable,
                         ComPtr<IMFSample>& produced) {
    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = streamId;
    if (reusable != nullptr) {
        ComPtr<IMFMediaBuffer> buffer;
        if (SUCCEEDED(reusable->GetBufferByIndex(0, &buffer))) {
            // The length is reset so the transform writes the reused buffer from its start.
            buffer->SetCurrentLength(0);
        }
        output.pSample = reusable;
    }
    DWORD status = 0;
    const HRESULT hr = transform.ProcessOutput(0, 1, &output, &status);
    ComPtr<IMFCollection> events;
    // Taking over pEvents releases any event collection the transform returned.
    events.Attach(output.pEvents);
    produced.Reset();
    if (reusable == nullptr) {
        // A transform-provided sample arrives with a reference the caller now owns; produced is
        // set even when hr failed.
        produced.Attach(output.pSample);
    } else {
        produced = reusable;
    }
    return hr;
}

HRESULT CopySampleBytes(IMFSample& sample, std::vector<uint8_t>& bytes) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = sample.ConvertToContiguousBuffer(&buffer);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(hr)) {
        hr = buffer->Lock(&data, nullptr, &length);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // length is the buffer's current length, so only the bytes the transform wrote are copied.
    bytes.assign(data, data + length);
    buffer->Unlock();
    return S_OK;
}

HRESULT AcceptOfferedOutputType(IMFTransform& transform, DWORD streamId) {
    ComPtr<IMFMediaType> offered;
    // Index 0 is the transform's first preference.
    HRESULT hr = transform.GetOutputAvailableType(streamId, 0, &offered);
    if (SUCCEEDED(hr)) {
        hr = transform.SetOutputType(streamId, offered.Get(), 0);
    }
    return hr;
}

void BeginStreaming(IMFTransform& transform) {
    transform.ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    transform.ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
}

HRESULT BeginDrain(IMFTransform& transform) {
    HRESULT hr = transform.ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    if (SUCCEEDED(hr)) {
        hr = transform.ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    }
    return hr;
}

}  // namespace kestrelia
