#include "capture/mft_writer.h"

#include <mfapi.h>

#include <chrono>
#include <thread>

#include "capture/mf_media_types.h"
#include "convert/conversion_bands.h"

namespace kestrelia {

namespace {

// The clock the engine's SteadyTimeSource and the sound's capture read.
int64_t SteadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Samples48kFrom100ns(int64_t time100ns) {
    return time100ns * kRecordingSampleRate / 10'000'000;
}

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
    // The capture thread delivers into the timeline that release lets go.
    sound_.stopInput();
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
    // Without an AAC encoder the recording goes on without sound.
    sound_.setOutcome(sound_.hasInput() ? AudioOutcome::Recorded : AudioOutcome::None);
    audioBroken_ = false;
    pictureWritten_ = false;
    lastSampleTime100ns_ = 0;
    if (sound_.hasInput() && FAILED(MfAacEncoder::Open(sound_.channelCount(), aac_))) {
        aac_.reset();
        sound_.setOutcome(AudioOutcome::EncoderUnavailable);
        sound_.releaseDevice();
    }
    // Fragments close every half second whether a key frame comes or not:
    // Wine's encoder makes one only every ten seconds and holds 46 frames
    // back besides, and a crash should cost about two seconds, not six.
    FragmentedMp4WriterLimits limits;
    limits.maxFragmentSpan90k = kVideoTimescale / 2;
    VideoTrackFormat format{width, height, encoder_->parameterSetsAnnexB()};
    if (aac_) {
        mp4_.emplace(*file_, std::move(format), aac_->format(), limits);
    } else {
        mp4_.emplace(*file_, std::move(format), limits);
    }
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
    lastSampleTime100ns_ = sampleTime100ns;
    if (writePictures() == CaptureError::Ok) {
        encodeAudio();
    }
    return failure_;
}

CaptureError MftWriter::writePictures() {
    for (const EncodedPicture& picture : pictures_) {
        if (failure_ != CaptureError::Ok) {
            break;
        }
        failure_ =
            mp4_->write({picture.annexB, Ticks90kFrom100ns(picture.decodeTime100ns),
                         Ticks90kFrom100ns(picture.presentationTime100ns), picture.isKeyFrame});
        pictureWritten_ = pictureWritten_ || (failure_ == CaptureError::Ok && picture.isKeyFrame);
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
    // The sound up to the stop, then padded to the last picture's end.
    sound_.stopInput();
    if (sound_.timeline() != nullptr) {
        sound_.finishTrack(Samples48kFrom100ns(lastSampleTime100ns_ + kSampleDuration100ns));
        encodeAudio();
        if (aac_ && !audioBroken_ && pictureWritten_ && SUCCEEDED(aac_->drain(aacFrames_))) {
            for (const EncodedAacFrame& frame : aacFrames_) {
                mp4_->writeAudio({frame.frame, frame.sampleTime48k});
            }
        }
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
    sound_.stopInput();
    file_->deleteOnClose();
    release();
}

void MftWriter::recordingClockStarted(int64_t atMs) {
    if (aac_) {
        sound_.clockStarted(atMs);
    }
}

void MftWriter::recordingPaused(int64_t atMs) {
    sound_.paused(atMs);
}

void MftWriter::recordingResumed(int64_t atMs) {
    sound_.resumed(atMs);
}

void MftWriter::setAudioInput(std::unique_ptr<AudioInput> input) {
    if (!file_) {
        sound_.setInput(std::move(input));
    }
}

void MftWriter::setAudioMuted(bool muted) {
    sound_.setMuted(muted, SteadyNowUs());
}

// Only once the file's timeline has begun with a picture: sound handed to
// the MP4 writer before would wait for it, and be dropped once it waited
// longer than a fragment (Wine's H.264 encoder holds the first second and a
// half of pictures back). Meanwhile the timeline holds it, within its bound.
void MftWriter::encodeAudio() {
    SharedAudioTimeline* timeline = sound_.timeline();
    if (timeline == nullptr || !aac_ || audioBroken_ || !pictureWritten_) {
        return;
    }
    while (const std::optional<PcmBlock> block =
               timeline->takeWaiting(size_t{kAacFrameSamples}, std::chrono::milliseconds(0))) {
        aacFrames_.clear();
        bool written = SUCCEEDED(aac_->encode(*block, aacFrames_));
        for (const EncodedAacFrame& frame : aacFrames_) {
            written =
                written && mp4_->writeAudio({frame.frame, frame.sampleTime48k}) == CaptureError::Ok;
        }
        if (!written) {
            // The pictures go on; a file that can take nothing more fails
            // their next write too.
            audioBroken_ = true;
            return;
        }
    }
}

void MftWriter::release() {
    mp4_.reset();
    file_.reset();
    encoder_.reset();
    conversion_.close();
    pictures_.clear();
    width_ = 0;
    height_ = 0;
    sound_.forgetTimeline();
    // The input stays for a retry of open (the name was taken); finish and
    // discard let it go.
    aac_.reset();
    aacFrames_.clear();
}

}  // namespace kestrelia
