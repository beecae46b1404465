#include "capture/mft_writer.h"

#include <mfapi.h>

#include <thread>

#include "capture/mf_media_types.h"
#include "convert/conversion_bands.h"

namespace kestrelia {

namespace {

// The NV12 picture in buffer memory laid out as the encoder's input type
// says: luma rows width bytes apart, then rows of Cb,Cr pairs.
YuvPicture Nv12Picture(BYTE* memory, int32_t width, int32_t height) {
    YuvPicture picture;
    picture.luma = memory;
    picture.lumaStrideBytes = width;
    picture.cb = memory + static_cast<size_t>(width) * static_cast<size_t>(height);
    picture.cr = picture.cb + 1;
    picture.chromaStrideBytes = width;
    picture.layout = ChromaLayout::Interleaved;
    picture.width = width;
    picture.height = height;
    return picture;
}

}  // namespace

MftWriter::~MftWriter() {
    release();
}

CaptureError MftWriter::open(const std::u16string& path, int32_t width, int32_t height) {
    if (file_) {
        finish();
    }
    std::unique_ptr<MfH264Encoder> encoder;
    if (FAILED(MfH264Encoder::Open(width, height, encoder))) {
        return CaptureError::EncoderUnavailable;
    }
    const int32_t bands = ConversionBandsFor(width, height, std::thread::hardware_concurrency());
    if (!conversion_.open(width, height, bands)) {
        return CaptureError::EncoderUnavailable;
    }
    if (const CaptureError created = Win32ByteFile::CreateNew(path, file_);
        created != CaptureError::Ok) {
        conversion_.close();
        return created;
    }
    encoder_ = std::move(encoder);
    // Fragments close every half second whether a key frame comes or not:
    // Wine's encoder makes one only every ten seconds and holds 46 frames
    // back besides, and a crash should cost about two seconds, not six.
    FragmentedMp4WriterLimits limits;
    limits.maxFragmentSpan90k = kVideoTimescale / 2;
    mp4_.emplace(*file_, VideoTrackFormat{width, height, encoder_->parameterSetsAnnexB()}, limits);
    if (const CaptureError begun = mp4_->begin(); begun != CaptureError::Ok) {
        file_->deleteOnClose();
        release();
        return begun;
    }
    path_ = path;
    outputMoved_ = false;
    width_ = width;
    height_ = height;
    failure_ = CaptureError::Ok;
    return CaptureError::Ok;
}

CaptureError MftWriter::write(const FrameView& frame, int64_t sampleTime100ns) {
    if (!file_ || frame.width != width_ || frame.height != height_) {
        return CaptureError::WriteFailed;
    }
    if (failure_ != CaptureError::Ok) {
        return failure_;
    }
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
        const bool converted = conversion_.convert(frame, Nv12Picture(memory, width_, height_));
        buffer->Unlock();
        hr = converted ? buffer->SetCurrentLength(Nv12PictureBytes(width_, height_)) : E_INVALIDARG;
    }
    if (SUCCEEDED(hr)) {
        hr = encoder_->encode(*sample.Get(), sampleTime100ns, pictures_);
    }
    if (FAILED(hr)) {
        failure_ = CaptureError::WriteFailed;
        return failure_;
    }
    return writePictures();
}

CaptureError MftWriter::writePictures() {
    for (const EncodedPicture& picture : pictures_) {
        if (failure_ != CaptureError::Ok) {
            break;
        }
        failure_ =
            mp4_->write({picture.annexB, Ticks90kFrom100ns(picture.decodeTime100ns),
                         Ticks90kFrom100ns(picture.presentationTime100ns), picture.isKeyFrame});
    }
    pictures_.clear();
    return failure_;
}

CaptureError MftWriter::finish() {
    if (!file_) {
        return CaptureError::Ok;
    }
    if (failure_ == CaptureError::Ok) {
        if (FAILED(encoder_->drain(pictures_))) {
            failure_ = CaptureError::WriteFailed;
        }
        writePictures();
    }
    if (!mp4_->hasHeader()) {
        // Stopped before its first picture: there is nothing to keep, and
        // nothing went wrong unless a write said so.
        file_->deleteOnClose();
        release();
        return failure_;
    }
    const CaptureError finished = mp4_->finish(Ticks90kFrom100ns(kSampleDuration100ns));
    // Finished through the handle wherever the file is; whether that is
    // still where the user expects it is asked only now.
    outputMoved_ = file_->isGoneFrom(path_);
    release();
    return failure_ != CaptureError::Ok ? failure_ : finished;
}

void MftWriter::discard() {
    if (!file_) {
        return;
    }
    file_->deleteOnClose();
    release();
}

void MftWriter::release() {
    mp4_.reset();
    file_.reset();
    encoder_.reset();
    conversion_.close();
    pictures_.clear();
    width_ = 0;
    height_ = 0;
}

}  // namespace kestrelia
