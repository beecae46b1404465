/*
 * Adapts MfH264Encoder to the picture-encoder interface: each YUV picture is copied into a fresh
 * NV12 sample, its 90 kHz time is converted to 100 ns units, and the pictures that come out go to
 * the sink with their times back in 90 kHz ticks. The first encoder failure is kept in failure_
 * and returned by every later encode and drain.
 */
#include "win32/capture/mft_picture_encoder.h"

#include <cstring>
#include <utility>

#include "win32/capture/com_ptr.h"
#include "win32/capture/mf_media_types.h"

namespace kestrelia {

namespace {

CaptureError Failure(HRESULT hr) {
    // Out of memory is reported as a region too large, any other failure as a write failure.
    return hr == E_OUTOFMEMORY ? CaptureError::RegionTooLarge : CaptureError::WriteFailed;
}

}  // namespace

int64_t Time100nsFrom90k(int64_t ticks90k) {
    // 9 ticks are 1000 units; rounded to the nearest unit, which is within
    // a two-hundredth of a tick, so that rounding back gives the same tick.
    const int64_t whole = ticks90k / 9;
    const int64_t part = ticks90k % 9;
    // Example: 10 ticks give 1000 + 1004 / 9 = 1111; -1 gives -1004 / 9 = -111, since division
    // truncates towards zero and the remainder keeps the sign.
    return whole * 1000 + (part * 1000 + (part >= 0 ? 4 : -4)) / 9;
}

bool CopyNv12Picture(const YuvPicture& picture, int32_t width, int32_t height,
                     ptrdiff_t strideBytes, uint8_t* memory) {
    // Only interleaved chroma of exactly the opened size is copied.
    if (picture.layout != ChromaLayout::Interleaved || picture.width != width ||
        picture.height != height || picture.luma == nullptr || picture.cb == nullptr) {
        return false;
    }
    const auto rowBytes = static_cast<size_t>(width);
    uint8_t* to = memory;
    for (int32_t row = 0; row < height; ++row, to += strideBytes) {
        std::memcpy(to, picture.luma + row * picture.lumaStrideBytes, rowBytes);
    }
    // Chroma rows follow the luma rows at the same stride, half as many, each width bytes of
    // interleaved Cb and Cr; bytes past width in a row are not written.
    for (int32_t row = 0; row < height / 2; ++row, to += strideBytes) {
        std::memcpy(to, picture.cb + row * picture.chromaStrideBytes, rowBytes);
    }
    return true;
}

MftPictureEncoder::MftPictureEncoder(std::unique_ptr<MfH264Encoder> encoder)
    : encoder_(std::move(encoder)) {}

std::vector<uint8_t> MftPictureEncoder::parameterSetsAnnexB() const {
    return encoder_->parameterSetsAnnexB();
}

CaptureError MftPictureEncoder::encode(const YuvPicture& picture, int64_t presentationTime90k,
                                       const EncodedPictureSink& sink) {
    if (failure_ != CaptureError::Ok) {
        return failure_;
    }
    // A sample of its own for every frame: the transform may keep the one
    // it was handed.
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = encoder_->createFrameSample(sample);
    if (SUCCEEDED(hr)) {
        hr = sample->GetBufferByIndex(0, &buffer);
    }
    BYTE* memory = nullptr;
    if (SUCCEEDED(hr)) {
        hr = buffer->Lock(&memory, nullptr, nullptr);
    }
    if (SUCCEEDED(hr)) {
        const int32_t width = encoder_->width();
        const int32_t height = encoder_->height();
        const bool copied = CopyNv12Picture(picture, width, height, Nv12StrideBytes(width), memory);
        // Unlocked before the copy's result is checked, so a refused picture still leaves the
        // buffer unlocked.
        buffer->Unlock();
        hr = copied ? buffer->SetCurrentLength(Nv12FrameBytes(width, height)) : E_INVALIDARG;
    }
    if (SUCCEEDED(hr)) {
        hr = encoder_->encode(*sample.Get(), Time100nsFrom90k(presentationTime90k), pictures_);
    }
    if (FAILED(hr)) {
        // Pictures the encoder gave before failing are dropped along with the frame.
        pictures_.clear();
        failure_ = Failure(hr);
        return failure_;
    }
    return handOut(sink);
}

CaptureError MftPictureEncoder::drain(const EncodedPictureSink& sink) {
    if (failure_ != CaptureError::Ok) {
        return failure_;
    }
    const HRESULT hr = encoder_->drain(pictures_);
    // What came out before a failure is still worth keeping.
    const CaptureError handed = handOut(sink);
    if (FAILED(hr) && failure_ == CaptureError::Ok) {
        failure_ = Failure(hr);
    }
    // A sink error is returned but not kept in failure_, unlike an encoder failure.
    return failure_ != CaptureError::Ok ? failure_ : handed;
}

CaptureError MftPictureEncoder::handOut(const EncodedPictureSink& sink) {
    CaptureError result = CaptureError::Ok;
    for (const EncodedPicture& picture : pictures_) {
        result = sink({picture.annexB, Ticks90kFrom100ns(picture.decodeTime100ns),
                       Ticks90kFrom100ns(picture.presentationTime100ns), picture.isKeyFrame});
        if (result != CaptureError::Ok) {
            break;
        }
    }
    // Cleared even when the sink stopped early, so the pictures after the one it refused are
    // dropped.
    pictures_.clear();
    return result;
}

}  // namespace kestrelia
