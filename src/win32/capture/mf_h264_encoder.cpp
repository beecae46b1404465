#include "win32/capture/mf_h264_encoder.h"

#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <strmif.h>

#include <algorithm>
#include <utility>

#include "core/capture/video_writer.h"
#include "win32/capture/mf_h264_profile.h"
#include "win32/capture/mf_media_types.h"
#include "win32/capture/mf_transform.h"

namespace kestrelia {

namespace {

constexpr GUID kGopSizeApi = {STATIC_CODECAPI_AVEncMPVGOPSize};
constexpr GUID kBPictureCountApi = {STATIC_CODECAPI_AVEncMPVDefaultBPictureCount};
constexpr GUID kLowLatencyApi = {STATIC_CODECAPI_AVLowLatencyMode};

// Frames the encoder may hold without handing out a picture before it is
// taken to have stopped: far above any encoder's delay (Wine's queues 15).
constexpr size_t kMaxFramesHeld = 4 * kNominalFramesPerSecond;
// Outputs in a row without a picture (format changes, empty samples) that
// ProcessOutput may give before the encoder is taken to be stuck.
constexpr int kMaxOutputsWithoutPicture = 4;

// Not every encoder has every setting (Wine 10's refuses them all with
// E_NOTIMPL): the defaults are then what there is.
bool SetCodecValue(ICodecAPI& codec, const GUID& api, uint32_t value) {
    VARIANT variant{};
    variant.vt = VT_UI4;
    variant.ulVal = value;
    return SUCCEEDED(codec.SetValue(&api, &variant));
}

bool SetCodecFlag(ICodecAPI& codec, const GUID& api, bool value) {
    VARIANT variant{};
    variant.vt = VT_BOOL;
    variant.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return SUCCEEDED(codec.SetValue(&api, &variant));
}

// The encoders that turn NV12 into H.264 in software, best first.
std::vector<ComPtr<IMFActivate>> FindEncoders() {
    return FindTransforms(MFT_CATEGORY_VIDEO_ENCODER, {MFMediaType_Video, MFVideoFormat_NV12},
                          {MFMediaType_Video, MFVideoFormat_H264},
                          MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER);
}

}  // namespace

HRESULT MfH264Encoder::Open(int32_t width, int32_t height,
                            std::unique_ptr<MfH264Encoder>& encoder) {
    if (Nv12PictureBytes(width, height) == 0) {
        return E_INVALIDARG;
    }
    HRESULT hr = MF_E_TOPO_CODEC_NOT_FOUND;
    for (ComPtr<IMFActivate>& activate : FindEncoders()) {
        ComPtr<IMFTransform> transform;
        hr = activate->ActivateObject(IID_PPV_ARGS(&transform));
        if (FAILED(hr)) {
            continue;
        }
        std::unique_ptr<MfH264Encoder> candidate(
            new MfH264Encoder(activate, std::move(transform), width, height));
        hr = candidate->configure();
        if (SUCCEEDED(hr)) {
            encoder = std::move(candidate);
            return S_OK;
        }
    }
    return hr;
}

MfH264Encoder::MfH264Encoder(ComPtr<IMFActivate> activate, ComPtr<IMFTransform> transform,
                             int32_t width, int32_t height)
    : activate_(std::move(activate)),
      transform_(std::move(transform)),
      width_(width),
      height_(height) {}

MfH264Encoder::~MfH264Encoder() {
    outputSample_.Reset();
    transform_.Reset();
    // Lets the activation object release the transform it keeps.
    activate_->ShutdownObject();
}

HRESULT MfH264Encoder::configure() {
    ReadStreamIds(*transform_.Get(), inputStreamId_, outputStreamId_);
    // The structure of the stream goes in before the types, which some
    // encoders read it with.
    ComPtr<ICodecAPI> codec;
    if (SUCCEEDED(transform_->QueryInterface(IID_ICodecAPI, &codec))) {
        SetCodecValue(*codec.Get(), kGopSizeApi, kNominalFramesPerSecond);
        SetCodecValue(*codec.Get(), kBPictureCountApi, 0);
        // Each picture out as soon as its frame is in, rather than after a
        // look-ahead of frames: the writer thread then holds less, and a
        // stop drains less.
        lowLatency_ = SetCodecFlag(*codec.Get(), kLowLatencyApi, true);
    }
    // The output type first: Microsoft's encoder refuses an input type
    // until it has one.
    HRESULT hr =
        SetBestH264OutputType(*transform_.Get(), outputStreamId_, width_, height_, profile_);
    ComPtr<IMFMediaType> inputType;
    if (SUCCEEDED(hr)) {
        hr = CreateNv12InputType(width_, height_, inputType);
    }
    if (SUCCEEDED(hr)) {
        hr = transform_->SetInputType(inputStreamId_, inputType.Get(), 0);
    }
    if (SUCCEEDED(hr)) {
        hr = readOutputStreamInfo();
    }
    MFT_INPUT_STREAM_INFO inputInfo{};
    if (SUCCEEDED(hr)) {
        hr = transform_->GetInputStreamInfo(inputStreamId_, &inputInfo);
        inputAlignment_ = inputInfo.cbAlignment;
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Microsoft's encoder adds the parameter sets to its output type once
    // both types are set; others send them with the first key frame.
    ComPtr<IMFMediaType> currentOutput;
    UINT32 headerBytes = 0;
    if (SUCCEEDED(transform_->GetOutputCurrentType(outputStreamId_, &currentOutput)) &&
        SUCCEEDED(currentOutput->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &headerBytes)) &&
        headerBytes > 0) {
        parameterSets_.resize(headerBytes);
        if (FAILED(currentOutput->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, parameterSets_.data(),
                                          headerBytes, nullptr))) {
            parameterSets_.clear();
        }
    }
    BeginStreaming(*transform_.Get());
    return S_OK;
}

HRESULT MfH264Encoder::readOutputStreamInfo() {
    // A picture is never larger than the raw frame it encodes plus its
    // headers; that is the size when the encoder names none.
    return CreateOutputSample(*transform_.Get(), outputStreamId_,
                              Nv12PictureBytes(width_, height_) + 4096, outputSample_);
}

HRESULT MfH264Encoder::createFrameSample(ComPtr<IMFSample>& sample) const {
    return CreateBufferSample(Nv12FrameBytes(width_, height_), inputAlignment_, sample);
}

HRESULT MfH264Encoder::encode(IMFSample& frame, int64_t time100ns,
                              std::vector<EncodedPicture>& pictures) {
    if (heldFrameTimes100ns_.size() >= kMaxFramesHeld) {
        return MF_E_UNEXPECTED;  // it takes frames and gives nothing back
    }
    HRESULT hr = frame.SetSampleTime(time100ns);
    if (SUCCEEDED(hr)) {
        hr = frame.SetSampleDuration(kSampleDuration100ns);
    }
    if (SUCCEEDED(hr)) {
        hr = transform_->ProcessInput(inputStreamId_, &frame, 0);
        if (hr == MF_E_NOTACCEPTING) {
            // Full: it takes the frame once its pictures are out.
            hr = collectOutput(pictures);
            if (SUCCEEDED(hr)) {
                hr = transform_->ProcessInput(inputStreamId_, &frame, 0);
            }
        }
    }
    if (FAILED(hr)) {
        return hr;
    }
    heldFrameTimes100ns_.push_back(time100ns);
    decodeTimes100ns_.push_back(time100ns);
    return collectOutput(pictures);
}

HRESULT MfH264Encoder::drain(std::vector<EncodedPicture>& pictures) {
    HRESULT hr = BeginDrain(*transform_.Get());
    if (SUCCEEDED(hr)) {
        hr = collectOutput(pictures);
    }
    heldFrameTimes100ns_.clear();
    decodeTimes100ns_.clear();
    return hr;
}

HRESULT MfH264Encoder::collectOutput(std::vector<EncodedPicture>& pictures) {
    // Every pass takes a picture, which uses up a held frame, or is one of
    // a few without: the loop is bounded either way.
    int outputsWithoutPicture = 0;
    while (true) {
        if (outputSample_) {
            // A reused sample must not keep the last picture's key-frame mark.
            outputSample_->DeleteAllItems();
        }
        ComPtr<IMFSample> produced;
        const HRESULT hr =
            ProcessOneOutput(*transform_.Get(), outputStreamId_, outputSample_.Get(), produced);

        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
            return S_OK;
        }
        bool tookPicture = false;
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            const HRESULT accepted = acceptNewOutputType();
            if (FAILED(accepted)) {
                return accepted;
            }
        } else if (FAILED(hr)) {
            return hr;
        } else if (!produced) {
            return E_POINTER;
        } else {
            const HRESULT taken = takePicture(*produced.Get(), pictures, tookPicture);
            if (FAILED(taken)) {
                return taken;
            }
        }
        outputsWithoutPicture = tookPicture ? 0 : outputsWithoutPicture + 1;
        if (outputsWithoutPicture > kMaxOutputsWithoutPicture) {
            return MF_E_UNEXPECTED;
        }
    }
}

HRESULT MfH264Encoder::takePicture(IMFSample& sample, std::vector<EncodedPicture>& pictures,
                                   bool& took) {
    EncodedPicture picture;
    if (const HRESULT hr = CopySampleBytes(sample, picture.annexB); FAILED(hr)) {
        return hr;
    }
    if (picture.annexB.empty()) {
        return S_OK;  // nothing of a frame: no frame is used up
    }
    if (heldFrameTimes100ns_.empty()) {
        return MF_E_UNEXPECTED;  // more pictures than frames
    }
    LONGLONG encoderTime100ns = 0;
    const bool stamped = SUCCEEDED(sample.GetSampleTime(&encoderTime100ns));
    const auto frame =
        frameOfPicture(stamped ? std::optional<int64_t>(encoderTime100ns) : std::nullopt);
    picture.presentationTime100ns = *frame;
    heldFrameTimes100ns_.erase(frame);
    picture.decodeTime100ns = decodeTimes100ns_.front();
    decodeTimes100ns_.pop_front();
    UINT32 cleanPoint = 0;
    picture.isKeyFrame =
        SUCCEEDED(sample.GetUINT32(MFSampleExtension_CleanPoint, &cleanPoint)) && cleanPoint != 0;
    pictures.push_back(std::move(picture));
    took = true;
    return S_OK;
}

std::deque<int64_t>::iterator MfH264Encoder::frameOfPicture(
    std::optional<int64_t> encoderTime100ns) {
    // The encoder's time tells which frame a picture is, once its shift is
    // known: the first picture is always the first frame, a key frame that
    // nothing is decoded before. Without a time, or one that fits no frame,
    // the oldest frame is the best guess, which is right whenever the
    // encoder does not reorder.
    if (!encoderTime100ns) {
        return heldFrameTimes100ns_.begin();
    }
    if (!encoderTimeShift100ns_) {
        encoderTimeShift100ns_ = *encoderTime100ns - heldFrameTimes100ns_.front();
    }
    const int64_t wanted = *encoderTime100ns - *encoderTimeShift100ns_;
    const auto distance = [wanted](int64_t time) {
        return time > wanted ? time - wanted : wanted - time;
    };
    const auto nearest =
        std::min_element(heldFrameTimes100ns_.begin(), heldFrameTimes100ns_.end(),
                         [&](int64_t a, int64_t b) { return distance(a) < distance(b); });
    return distance(*nearest) <= kSampleDuration100ns / 2 ? nearest : heldFrameTimes100ns_.begin();
}

HRESULT MfH264Encoder::acceptNewOutputType() {
    // The type it now offers, or else the one asked for at the start.
    HRESULT hr = AcceptOfferedOutputType(*transform_.Get(), outputStreamId_);
    if (FAILED(hr)) {
        ComPtr<IMFMediaType> asked;
        hr = CreateH264OutputType(width_, height_, profile_, asked);
        if (SUCCEEDED(hr)) {
            hr = transform_->SetOutputType(outputStreamId_, asked.Get(), 0);
        }
    }
    return SUCCEEDED(hr) ? readOutputStreamInfo() : hr;
}

}  // namespace kestrelia
