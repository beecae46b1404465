#include "core/encode/recording_writer.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "core/capture/encoder_queue_size.h"
#include "core/convert/conversion_bands.h"

namespace kestrelia {
namespace {

int64_t SteadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 100 ns units to 48 kHz samples, rounded to nearest; split so that
// nothing overflows.
int64_t Samples48kFrom100ns(int64_t time100ns) {
    const int64_t whole = time100ns / 625;  // 625 units of 100 ns are 3 samples
    const int64_t part = time100ns % 625;
    return whole * 3 + (part * 3 + (part >= 0 ? 312 : -312)) / 625;
}

bool IsEncodableSize(int32_t width, int32_t height) {
    return width >= 16 && height >= 16 && width % 2 == 0 && height % 2 == 0;
}

}  // namespace

RecordingWriter::RecordingWriter(RecordingEncoders& encoders, RecordingFiles& files,
                                 RecordingWriterOptions options)
    : encoders_(encoders), files_(files), options_(std::move(options)) {}

RecordingWriter::~RecordingWriter() {
    discard();
}

CaptureError RecordingWriter::open(const std::u16string& path, int32_t width, int32_t height) {
    return openFor(path, false, width, height);
}

CaptureError RecordingWriter::openReplacing(const std::u16string& targetPath, int32_t width,
                                            int32_t height) {
    return openFor(targetPath, true, width, height);
}

CaptureError RecordingWriter::openFor(const std::u16string& path, bool replacing, int32_t width,
                                      int32_t height) {
    if (isOpen_.load()) {
        return CaptureError::WriteFailed;  // already recording
    }
    // A finished replacement that nobody moved or discarded goes first.
    discard();
    holdsPictures_.store(false);
    // Everything that can fail without touching the disk comes first, so
    // that a failure leaves no file to clean up.
    if (!IsEncodableSize(width, height)) {
        return CaptureError::EncoderUnavailable;
    }
    const int32_t queueFrames = options_.queueCapacityFrames > 0
                                    ? options_.queueCapacityFrames
                                    : EncoderQueueFramesFor(width, height);
    queue_.reset(queueFrames);
    EncodersOpened opened;
    if (const CaptureError started = startWriterThread(width, height, opened);
        started != CaptureError::Ok) {
        return started;
    }
    // The writer thread now waits for its first picture and leaves
    // everything else alone until it gets one or is told to end.
    const int32_t bands =
        options_.conversionBands > 0
            ? options_.conversionBands
            : ConversionBandsFor(width, height, std::thread::hardware_concurrency());
    if (!pool_.allocate(queueFrames, width, height, opened.layout)) {
        // The pool is the first large allocation a region needs.
        endWriterThread(Ending::Discard);
        releaseRecording();
        return CaptureError::RegionTooLarge;
    }
    if (!converter_.open(width, height, bands, options_.startConversionHelper)) {
        endWriterThread(Ending::Discard);
        releaseRecording();
        return CaptureError::EncoderUnavailable;
    }
    CaptureError created = CaptureError::Ok;
    std::unique_ptr<RecordingFile> file =
        replacing ? files_.createReplacing(path, created) : files_.createNew(path, created);
    if (!file) {
        endWriterThread(Ending::Discard);
        releaseRecording();
        return created != CaptureError::Ok ? created : CaptureError::OutputUnwritable;
    }
    FragmentedMp4WriterLimits limits;
    if (opened.maxFragmentSpan90k > 0) {
        limits.maxFragmentSpan90k = opened.maxFragmentSpan90k;
    }
    VideoTrackFormat format{width, height, std::move(opened.parameterSetsAnnexB)};
    if (opened.sound) {
        mp4_.emplace(file->bytes(), std::move(format), *opened.sound, limits);
    } else {
        mp4_.emplace(file->bytes(), std::move(format), limits);
    }
    if (const CaptureError begun = mp4_->begin(); begun != CaptureError::Ok) {
        endWriterThread(Ending::Discard);
        mp4_.reset();
        file->discard();
        releaseRecording();
        return begun;
    }
    file_ = std::move(file);
    replacing_ = replacing;
    outputMoved_ = false;
    width_ = width;
    height_ = height;
    hasFirstSample_ = false;
    lastSampleTime100ns_ = 0;
    lastPresentationTime90k_ = 0;
    isOpen_.store(true);
    return CaptureError::Ok;
}

// Starts the recording's writer thread and waits for it to make the
// encoders, so that they are made, used and destroyed on that thread alone.
CaptureError RecordingWriter::startWriterThread(int32_t width, int32_t height,
                                                EncodersOpened& opened) {
    {
        const std::lock_guard lock(endingMutex_);
        ending_ = Ending::None;
    }
    failure_.store(CaptureError::Ok);
    pictureInFile_ = false;
    soundBroken_ = false;
    writerFailed_ = false;
    finished_ = CaptureError::Ok;
    // Without an AAC encoder the recording goes on without sound.
    sound_.setOutcome(sound_.hasInput() ? AudioOutcome::Recorded : AudioOutcome::None);
    std::promise<EncodersOpened> promise;
    std::future<EncodersOpened> future = promise.get_future();
    try {
        writerThread_ = std::thread(&RecordingWriter::runWriterThread, this, width, height,
                                    sound_.channelCount(), std::move(promise));
    } catch (const std::system_error&) {
        return CaptureError::ThreadFailed;
    }
    opened = future.get();
    if (opened.error != CaptureError::Ok) {
        writerThread_.join();
        return opened.error;
    }
    soundEncoderOpened_ = opened.sound.has_value();
    if (sound_.hasInput() && !soundEncoderOpened_) {
        sound_.setOutcome(AudioOutcome::EncoderUnavailable);
    }
    return CaptureError::Ok;
}

void RecordingWriter::endWriterThread(Ending ending) {
    {
        const std::lock_guard lock(endingMutex_);
        ending_ = ending;
    }
    endingGiven_.notify_all();
    if (ending == Ending::Finish) {
        queue_.closeInput();
    } else {
        queue_.stop();
    }
    writerThread_.join();
}

CaptureError RecordingWriter::write(const FrameView& frame, int64_t sampleTime100ns) {
    if (!isOpen_.load()) {
        return CaptureError::WriteFailed;
    }
    if (const CaptureError failure = failure_.load(); failure != CaptureError::Ok) {
        return failure;
    }
    std::optional<int32_t> slot;
    {
        const StageScope timed(options_.stageTimings, Stage::QueueWait);
        slot = queue_.takeEmpty();
    }
    if (!slot) {
        // Woken because the writer thread gave up.
        const CaptureError failure = failure_.load();
        return failure != CaptureError::Ok ? failure : CaptureError::WriteFailed;
    }
    bool converted = false;
    {
        const StageScope timed(options_.stageTimings, Stage::Convert);
        converted = frame.width == width_ && frame.height == height_ &&
                    converter_.convert(frame, pool_.picture(*slot));
    }
    if (!converted) {
        queue_.returnEmpty(*slot);
        recordFailure(CaptureError::WriteFailed);
        return CaptureError::WriteFailed;
    }
    const int64_t presentationTime90k = nextPresentationTime90k(sampleTime100ns);
    lastSampleTime100ns_ = sampleTime100ns;
    queue_.push(*slot, presentationTime90k);
    return CaptureError::Ok;
}

CaptureError RecordingWriter::finish() {
    if (!isOpen_.load()) {
        return CaptureError::WriteFailed;
    }
    // The sound up to the stop, then padded to the last picture's end.
    sound_.stopInput();
    soundEnd48k_ =
        hasFirstSample_ ? Samples48kFrom100ns(lastSampleTime100ns_ + kSampleDuration100ns) : 0;
    endWriterThread(Ending::Finish);

    // After a failure the fragments written so far still make an ordinary
    // file; the first failure is what the caller hears.
    CaptureError result = failure_.load();
    if (result == CaptureError::Ok) {
        result = finished_;
    }
    std::unique_ptr<RecordingFile> file = std::move(file_);
    const bool kept = mp4_->hasHeader();
    mp4_.reset();
    if (kept) {
        // Finished through the handle wherever the file is; whether that is
        // still where the user expects it is asked only now.
        outputMoved_ = file->wasMoved();
    } else {
        // Stopped before its first picture: nothing to keep.
        file->discard();
        file.reset();
    }
    releaseRecording();
    if (replacing_ && file) {
        finishedFile_ = std::move(file);
    }
    return result;
}

void RecordingWriter::discard() {
    if (isOpen_.load()) {
        endWriterThread(Ending::Discard);
        sound_.stopInput();
        mp4_.reset();
        file_->discard();
        file_.reset();
        releaseRecording();
    }
    if (finishedFile_) {
        finishedFile_->discard();
        finishedFile_.reset();
    }
    replacing_ = false;
}

// Control thread. The writer thread may be writing meanwhile: the move
// touches only the file's name, never its contents.
CaptureError RecordingWriter::moveOverTarget() {
    RecordingFile* file = isOpen_.load() ? file_.get() : finishedFile_.get();
    if (!replacing_ || file == nullptr) {
        return CaptureError::WriteFailed;
    }
    const CaptureError moved = file->moveOverTarget();
    if (moved == CaptureError::Ok) {
        replacing_ = false;
        finishedFile_.reset();
    }
    return moved;
}

void RecordingWriter::recordingClockStarted(int64_t atMs) {
    if (soundEncoderOpened_) {
        sound_.clockStarted(atMs);
    }
}

void RecordingWriter::recordingPaused(int64_t atMs) {
    sound_.paused(atMs);
}

void RecordingWriter::recordingResumed(int64_t atMs) {
    sound_.resumed(atMs);
}

void RecordingWriter::setAudioInput(std::unique_ptr<AudioInput> input) {
    if (!isOpen_.load()) {
        sound_.setInput(std::move(input));
    }
}

void RecordingWriter::setAudioMuted(bool muted) {
    sound_.setMuted(muted, SteadyNowUs());
}

void RecordingWriter::runWriterThread(int32_t width, int32_t height, int32_t soundChannels,
                                      std::promise<EncodersOpened> opened) {
    // Declared first so that it outlives the encoders made under it.
    const std::unique_ptr<WriterThreadScope> scope = encoders_.enterWriterThread();
    CaptureError error = CaptureError::Ok;
    const std::unique_ptr<PictureEncoder> pictures =
        encoders_.openPictureEncoder(width, height, error);
    if (!pictures) {
        EncodersOpened failed;
        failed.error = error != CaptureError::Ok ? error : CaptureError::EncoderUnavailable;
        opened.set_value(std::move(failed));
        return;
    }
    const std::unique_ptr<SoundEncoder> sound =
        soundChannels > 0 ? encoders_.openSoundEncoder(soundChannels) : nullptr;
    EncodersOpened report;
    report.layout = pictures->inputLayout();
    report.parameterSetsAnnexB = pictures->parameterSetsAnnexB();
    report.maxFragmentSpan90k = pictures->maxFragmentSpan90k();
    if (sound) {
        report.sound = sound->trackFormat();
    }
    opened.set_value(std::move(report));

    encodeQueued(*pictures, sound.get());
    Ending ending = Ending::None;
    {
        std::unique_lock lock(endingMutex_);
        endingGiven_.wait(lock, [this] { return ending_ != Ending::None; });
        ending = ending_;
    }
    if (ending == Ending::Finish) {
        finishFile(*pictures, sound.get());
    }
}

void RecordingWriter::encodeQueued(PictureEncoder& pictures, SoundEncoder* sound) {
    const auto sink = [this](const H264Sample& sample) { return writePicture(sample); };
    while (const std::optional<PictureQueue::Queued> queued = queue_.pop()) {
        if (options_.beforeEncodingFrame) {
            options_.beforeEncodingFrame();
        }
        CaptureError error = CaptureError::Ok;
        {
            const StageScope timed(options_.stageTimings, Stage::Encode);
            error = pictures.encode(pool_.picture(queued->slot), queued->presentationTime90k, sink);
        }
        queue_.recycle(queued->slot);
        if (error != CaptureError::Ok) {
            writerFailed_ = true;
            recordFailure(error);
            queue_.stop();  // wakes a write waiting for room
            return;
        }
        encodeWaitingSound(sound);
    }
}

// Drains the encoders and finishes the file in place, on the thread that
// owns them. After a failure on the capture side the pictures still inside
// are good; after one of this thread's, the encoder can take no more.
void RecordingWriter::finishFile(PictureEncoder& pictures, SoundEncoder* sound) {
    CaptureError result = CaptureError::Ok;
    if (!writerFailed_) {
        result = pictures.drain([this](const H264Sample& sample) { return writePicture(sample); });
    }
    sound_.finishTrack(soundEnd48k_);
    encodeWaitingSound(sound);
    if (sound != nullptr && !soundBroken_ && pictureInFile_) {
        sound->drain([this](const AacSample& sample) { return writeSound(sample); });
    }
    if (mp4_->hasHeader()) {
        const CaptureError finished = mp4_->finish(Ticks90kFrom100ns(kSampleDuration100ns));
        if (result == CaptureError::Ok) {
            result = finished;
        }
        holdsPictures_.store(mp4_->holdsPictures());
    }
    finished_ = result;
}

CaptureError RecordingWriter::writePicture(const H264Sample& sample) {
    const CaptureError written = mp4_->write(sample);
    if (written == CaptureError::Ok && sample.isKeyFrame) {
        pictureInFile_ = true;
    }
    notePicturesOnDisk();
    return written;
}

// The encoder's times are the recording clock's; the file's start at the
// first picture, as the pictures' own do.
CaptureError RecordingWriter::writeSound(const AacSample& sample) {
    const int64_t first48k = Samples48kFrom100ns(firstSampleTime100ns_);
    const CaptureError written =
        mp4_->writeAudio(AacSample{sample.frame, sample.sampleTime48k - first48k});
    notePicturesOnDisk();  // sound can close a fragment of pictures too
    return written;
}

// Only once the file's timeline has begun with a picture: sound handed to
// the MP4 writer before would wait for it, and be dropped once it waited
// longer than a fragment (an encoder may hold its first second and more of
// pictures back). Meanwhile the timeline holds it, within its bound.
void RecordingWriter::encodeWaitingSound(SoundEncoder* sound) {
    SharedAudioTimeline* timeline = sound_.timeline();
    if (timeline == nullptr || sound == nullptr || soundBroken_ || !pictureInFile_) {
        return;
    }
    const auto sink = [this](const AacSample& sample) { return writeSound(sample); };
    while (const std::optional<PcmBlock> block =
               timeline->takeWaiting(size_t{kAacFrameSamples}, std::chrono::milliseconds(0))) {
        if (sound->encode(*block, sink) != CaptureError::Ok) {
            // The pictures go on; a file that can take nothing more fails
            // their next write too.
            soundBroken_ = true;
            return;
        }
    }
}

void RecordingWriter::notePicturesOnDisk() {
    if (mp4_->holdsPictures() && !holdsPictures_.load(std::memory_order_relaxed)) {
        holdsPictures_.store(true);
    }
}

// The recording's clock starts at its first sample. Sample times arrive in
// 100 ns units; the file counts 90 kHz ticks, which hold whole milliseconds
// exactly. Ticks stay strictly rising even should two samples round to the
// same tick.
int64_t RecordingWriter::nextPresentationTime90k(int64_t sampleTime100ns) {
    if (!hasFirstSample_) {
        hasFirstSample_ = true;
        firstSampleTime100ns_ = sampleTime100ns;
        lastPresentationTime90k_ = 0;
        return 0;
    }
    int64_t time90k = Ticks90kFrom100ns(sampleTime100ns - firstSampleTime100ns_);
    if (time90k <= lastPresentationTime90k_) {
        time90k = lastPresentationTime90k_ + 1;
    }
    lastPresentationTime90k_ = time90k;
    return time90k;
}

void RecordingWriter::recordFailure(CaptureError error) {
    CaptureError expected = CaptureError::Ok;
    failure_.compare_exchange_strong(expected, error);
}

void RecordingWriter::releaseRecording() {
    isOpen_.store(false);
    converter_.close();
    pool_.release();
    queue_.reset(0);
    soundEncoderOpened_ = false;
    sound_.forgetTimeline();
    // The input stays for a retry of open (the name was taken); finish and
    // discard let it go.
}

}  // namespace kestrelia
