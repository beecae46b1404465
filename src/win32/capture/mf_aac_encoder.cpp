/*
 * Wraps a synchronous Media Foundation AAC encoder transform. Open enumerates the registered
 * encoders and keeps the first that activates and accepts 16-bit PCM in and AAC out. configure
 * then fills the track format and starts streaming. Each encode copies one PCM block into a new
 * sample, times it by the count of PCM frames handed in and feeds it. collectOutput then pulls
 * frames until the transform asks for more input, and takeFrame stamps each one from the first
 * block's time and the count of frames out.
 */
#include "win32/capture/mf_aac_encoder.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>
#include <utility>

#include "win32/capture/mf_transform.h"

namespace kestrelia {
namespace {

// 128 kbit/s, one of the rates Microsoft's encoder offers.
constexpr UINT32 kAverageBytesPerSecond = 16'000;
// AAC-LC, level 2: the profile and level of 48 kHz stereo.
constexpr UINT32 kAacLcLevel2 = 0x29;
// The bytes of HEAACWAVEINFO between WAVEFORMATEX and the
// AudioSpecificConfig: payload type, profile, structure type, reserved.
constexpr size_t kPayloadInfoBytes = 12;
// An AAC-LC encoder delays its sound by at least one frame of overlap; the
// file's edit list skips that much. Microsoft's encoder states no delay.
constexpr uint32_t kPrimingSamples = kAacFrameSamples;
// Outputs in a row without a frame (format changes, empty samples) before
// the transform is taken to be stuck.
constexpr int kMaxOutputsWithoutFrame = 4;
// Raw AAC-LC frames are at most 768 bytes a channel.
constexpr DWORD kMaxFrameBytes = 768 * 2;

std::vector<ComPtr<IMFActivate>> FindEncoders() {
    // Those registered in this process too, as MFTEnumEx's defaults have it.
    return FindTransforms(
        MFT_CATEGORY_AUDIO_ENCODER, {MFMediaType_Audio, MFAudioFormat_PCM},
        {MFMediaType_Audio, MFAudioFormat_AAC},
        MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER);
}

// Each step runs only while hr still reports success, so the first failing call's code is returned
// and type is left untouched. For PCM, block alignment is channelCount * 2 bytes, which is 4 for
// stereo, and the byte rate is that times the sample rate.
HRESULT CreateAudioType(const GUID& subtype, int32_t channelCount, ComPtr<IMFMediaType>& type) {
    ComPtr<IMFMediaType> created;
    HRESULT hr = MFCreateMediaType(&created);
    const auto set = [&](const GUID& key, UINT32 value) {
        if (SUCCEEDED(hr)) {
            hr = created->SetUINT32(key, value);
        }
    };
    if (SUCCEEDED(hr)) {
        hr = created->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetGUID(MF_MT_SUBTYPE, subtype);
    }
    set(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    set(MF_MT_AUDIO_SAMPLES_PER_SECOND, kRecordingSampleRate);
    set(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(channelCount));
    if (subtype == MFAudioFormat_PCM) {
        set(MF_MT_AUDIO_BLOCK_ALIGNMENT, static_cast<UINT32>(channelCount * 2));
        set(MF_MT_AUDIO_AVG_BYTES_PER_SECOND,
            static_cast<UINT32>(kRecordingSampleRate * channelCount * 2));
    } else {
        set(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kAverageBytesPerSecond);
        set(MF_MT_AAC_PAYLOAD_TYPE, 0);  // raw frames, as MP4 keeps them
        set(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacLcLevel2);
    }
    if (SUCCEEDED(hr)) {
        type = std::move(created);
    }
    return hr;
}

// Empty when the type has no user data, when its size is zero, or when reading it fails; the
// caller then falls back to the plain configuration.
std::vector<uint8_t> ReadUserData(IMFMediaType& type) {
    UINT32 bytes = 0;
    std::vector<uint8_t> data;
    if (SUCCEEDED(type.GetBlobSize(MF_MT_USER_DATA, &bytes)) && bytes > 0) {
        data.resize(bytes);
        if (FAILED(type.GetBlob(MF_MT_USER_DATA, data.data(), bytes, nullptr))) {
            data.clear();
        }
    }
    return data;
}

}  // namespace

// Needs more than the 12 payload bytes. 14 bytes of user data give the last 2, and exactly 12 or
// fewer give an empty result.
std::vector<uint8_t> AudioSpecificConfigFromUserData(const std::vector<uint8_t>& userData) {
    if (userData.size() <= kPayloadInfoBytes) {
        return {};
    }
    return {userData.begin() + kPayloadInfoBytes, userData.end()};
}

// Tries each encoder in the enumeration's order. A candidate that fails to configure is destroyed,
// which shuts its activation object down, and the next is tried, so the returned failure is the
// last one seen.
HRESULT MfAacEncoder::Open(int32_t channelCount, std::unique_ptr<MfAacEncoder>& encoder) {
    if (channelCount != 1 && channelCount != 2) {
        return E_INVALIDARG;
    }
    HRESULT hr = MF_E_TOPO_CODEC_NOT_FOUND;
    for (ComPtr<IMFActivate>& activate : FindEncoders()) {
        ComPtr<IMFTransform> transform;
        hr = activate->ActivateObject(IID_PPV_ARGS(&transform));
        if (FAILED(hr)) {
            continue;
        }
        std::unique_ptr<MfAacEncoder> candidate(
            new MfAacEncoder(activate, std::move(transform), channelCount));
        hr = candidate->configure();
        if (SUCCEEDED(hr)) {
            encoder = std::move(candidate);
            return S_OK;
        }
    }
    return hr;
}

MfAacEncoder::MfAacEncoder(ComPtr<IMFActivate> activate, ComPtr<IMFTransform> transform,
                           int32_t channelCount)
    : activate_(std::move(activate)),
      transform_(std::move(transform)),
      channelCount_(channelCount) {}

MfAacEncoder::~MfAacEncoder() {
    outputSample_.Reset();
    transform_.Reset();
    // Lets the activation object release the transform it keeps.
    activate_->ShutdownObject();
}

// The PCM input type is set before the AAC output type. A failure at any step returns before
// format_ is filled or streaming begins, so a rejected candidate leaves nothing half set.
HRESULT MfAacEncoder::configure() {
    ReadStreamIds(*transform_.Get(), inputStreamId_, outputStreamId_);
    ComPtr<IMFMediaType> inputType;
    HRESULT hr = CreateAudioType(MFAudioFormat_PCM, channelCount_, inputType);
    if (SUCCEEDED(hr)) {
        hr = transform_->SetInputType(inputStreamId_, inputType.Get(), 0);
    }
    ComPtr<IMFMediaType> outputType;
    if (SUCCEEDED(hr)) {
        hr = CreateAudioType(MFAudioFormat_AAC, channelCount_, outputType);
    }
    if (SUCCEEDED(hr)) {
        hr = transform_->SetOutputType(outputStreamId_, outputType.Get(), 0);
    }
    if (SUCCEEDED(hr)) {
        hr = readOutputStreamInfo();
    }
    if (FAILED(hr)) {
        return hr;
    }
    format_.channelCount = channelCount_;
    format_.averageBitrate = kAverageBytesPerSecond * 8;
    format_.primingSamples = kPrimingSamples;
    ComPtr<IMFMediaType> current;
    if (SUCCEEDED(transform_->GetOutputCurrentType(outputStreamId_, &current))) {
        format_.audioSpecificConfig = AudioSpecificConfigFromUserData(ReadUserData(*current.Get()));
    }
    if (format_.audioSpecificConfig.empty()) {
        format_.audioSpecificConfig = AacLcAudioSpecificConfig(channelCount_);
    }
    BeginStreaming(*transform_.Get());
    return S_OK;
}

// Called again after an output type change, because the new type may want a different output
// sample.
HRESULT MfAacEncoder::readOutputStreamInfo() {
    return CreateOutputSample(*transform_.Get(), outputStreamId_, kMaxFrameBytes, outputSample_);
}

// An empty block returns before anything else, so it neither sets the track's start nor moves the
// input clock.
HRESULT MfAacEncoder::encode(const PcmBlock& block, std::vector<EncodedAacFrame>& frames) {
    const size_t bytes = block.interleaved.size() * sizeof(int16_t);
    if (bytes == 0) {
        return S_OK;
    }
    // Only the first non-empty block fixes where the track starts; later blocks are taken to
    // follow it without a gap.
    if (!firstSampleTime48k_) {
        firstSampleTime48k_ = block.sampleTime48k;
    }
    ComPtr<IMFSample> sample;
    HRESULT hr = CreateBufferSample(static_cast<DWORD>(bytes), 0, sample);
    ComPtr<IMFMediaBuffer> buffer;
    if (SUCCEEDED(hr)) {
        hr = sample->GetBufferByIndex(0, &buffer);
    }
    BYTE* data = nullptr;
    if (SUCCEEDED(hr)) {
        hr = buffer->Lock(&data, nullptr, nullptr);
    }
    if (SUCCEEDED(hr)) {
        std::memcpy(data, block.interleaved.data(), bytes);
        buffer->Unlock();
        hr = buffer->SetCurrentLength(static_cast<DWORD>(bytes));
    }
    // Open allows only 1 or 2 channels, so the divisor is never zero. 1920 interleaved stereo
    // values make 960 PCM frames, which at 48 000 Hz last 200 000 units of 100 ns.
    const int64_t pcmFrames = static_cast<int64_t>(block.interleaved.size()) / channelCount_;
    if (SUCCEEDED(hr)) {
        // The input time comes from the PCM frames already taken, not from the block's own time,
        // so the transform sees an unbroken clock starting at zero.
        hr = sample->SetSampleTime(pcmFramesIn_ * 10'000'000 / kRecordingSampleRate);
    }
    if (SUCCEEDED(hr)) {
        hr = sample->SetSampleDuration(pcmFrames * 10'000'000 / kRecordingSampleRate);
    }
    if (SUCCEEDED(hr)) {
        hr = transform_->ProcessInput(inputStreamId_, sample.Get(), 0);
        if (hr == MF_E_NOTACCEPTING) {
            // Full: it takes the block once its frames are out.
            hr = collectOutput(frames);
            if (SUCCEEDED(hr)) {
                hr = transform_->ProcessInput(inputStreamId_, sample.Get(), 0);
            }
        }
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Counted only once the transform has taken the block, so a failed block does not shift later
    // input times.
    pcmFramesIn_ += pcmFrames;
    return collectOutput(frames);
}

HRESULT MfAacEncoder::drain(std::vector<EncodedAacFrame>& frames) {
    const HRESULT hr = BeginDrain(*transform_.Get());
    return SUCCEEDED(hr) ? collectOutput(frames) : hr;
}

HRESULT MfAacEncoder::collectOutput(std::vector<EncodedAacFrame>& frames) {
    // A pass gives a frame, of which there are no more than the sound
    // handed in allows, or is one of a few without: bounded either way.
    int outputsWithoutFrame = 0;
    // The loop ends on NEED_MORE_INPUT, on a failure, or on the fifth pass in a row without a
    // frame, which returns MF_E_UNEXPECTED.
    while (true) {
        ComPtr<IMFSample> produced;
        const HRESULT hr =
            ProcessOneOutput(*transform_.Get(), outputStreamId_, outputSample_.Get(), produced);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
            return S_OK;
        }
        // The size before the pass tells whether it appended a frame; a stream change or an empty
        // sample appends none.
        const size_t before = frames.size();
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            // An encoder that renegotiates keeps the type it offers.
            HRESULT changed = AcceptOfferedOutputType(*transform_.Get(), outputStreamId_);
            if (SUCCEEDED(changed)) {
                changed = readOutputStreamInfo();
            }
            if (FAILED(changed)) {
                return changed;
            }
        } else if (FAILED(hr)) {
            return hr;
        } else if (!produced) {
            // Success with no sample back is treated as an error, since there is nothing to take a
            // frame from.
            return E_POINTER;
        } else {
            const HRESULT taken = takeFrame(*produced.Get(), frames);
            if (FAILED(taken)) {
                return taken;
            }
        }
        outputsWithoutFrame = frames.size() > before ? 0 : outputsWithoutFrame + 1;
        if (outputsWithoutFrame > kMaxOutputsWithoutFrame) {
            return MF_E_UNEXPECTED;
        }
    }
}

// An empty sample returns success without counting a frame, so collectOutput counts that pass as
// one without a frame.
HRESULT MfAacEncoder::takeFrame(IMFSample& sample, std::vector<EncodedAacFrame>& frames) {
    EncodedAacFrame frame;
    if (const HRESULT hr = CopySampleBytes(sample, frame.frame); FAILED(hr)) {
        return hr;
    }
    if (frame.frame.empty()) {
        return S_OK;
    }
    // Microsoft's encoder hands out one frame per sample.
    frame.sampleTime48k = firstSampleTime48k_.value_or(0) + framesOut_ * int64_t{kAacFrameSamples} -
                          int64_t{kPrimingSamples};
    // Incremented after stamping, so frame n gets first sound + n * kAacFrameSamples -
    // kPrimingSamples. With the first sound at 4800, frame 0 sits at 4800 - kAacFrameSamples and
    // frame 1 at 4800; that first frame is the priming the edit list skips.
    ++framesOut_;
    frames.push_back(std::move(frame));
    return S_OK;
}

}  // namespace kestrelia
