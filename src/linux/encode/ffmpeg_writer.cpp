#include "encode/ffmpeg_writer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/encoder_queue_size.h"
#include "convert/conversion_bands.h"
#include "encode/av_frame_picture.h"
#include "encode/ffmpeg_encoding.h"
#include "encode/ffmpeg_error.h"
#include "encode/h264_encoder.h"
#include "encode/replacement_file.h"
#include "platform/utf16_to_utf8.h"

namespace kestrelia {
namespace {

constexpr AVRational k100nsTimeBase{1, 10'000'000};
constexpr AVRational k48kTimeBase{1, kRecordingSampleRate};

int64_t SteadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsEncodableSize(int32_t width, int32_t height) {
    return width >= 16 && height >= 16 && width % 2 == 0 && height % 2 == 0;
}

// The encoder runs below the capture thread's priority (see
// FfmpegWriterOptions::encoderNiceSteps). Any thread may lower its own
// priority; should it fail, the encoder just keeps the usual one.
void LowerThisThreadsPriority(int32_t niceSteps) {
    if (niceSteps <= 0) {
        return;
    }
    const pid_t thread = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice + niceSteps);
    }
}

std::vector<AvFramePtr> AllocateFrames(int32_t count, int32_t width, int32_t height) {
    std::vector<AvFramePtr> frames;
    for (int32_t i = 0; i < count; ++i) {
        AvFramePtr frame(av_frame_alloc());
        if (!frame) {
            return {};
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            return {};
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

FfmpegWriter::FfmpegWriter(FfmpegWriterOptions options) : options_(std::move(options)) {}

FfmpegWriter::~FfmpegWriter() {
    discard();
}

CaptureError FfmpegWriter::open(const std::u16string& path, int32_t width, int32_t height) {
    return openFor(Utf16ToUtf8(path), false, width, height);
}

CaptureError FfmpegWriter::openReplacing(const std::u16string& targetPath, int32_t width,
                                         int32_t height) {
    return openFor(Utf16ToUtf8(targetPath), true, width, height);
}

CaptureError FfmpegWriter::openFor(const std::string& utf8Path, bool replacing, int32_t width,
                                   int32_t height) {
    if (isOpen_.load()) {
        return CaptureError::WriteFailed;  // already recording
    }
    // A finished replacement that nobody moved or discarded goes first.
    discard();
    holdsPictures_.store(false);
    // Everything that can fail without touching the disk comes first, so that
    // a failure leaves no file to clean up.
    if (!IsEncodableSize(width, height)) {
        return CaptureError::EncoderUnavailable;
    }
    const uint32_t processors = std::thread::hardware_concurrency();
    H264Tuning tuning = H264TuningFor(width, height, processors);
    if (!options_.x264Preset.empty()) {
        tuning.x264Preset = options_.x264Preset;
        tuning.lookaheadFrames = 0;
    }
    AvPacketPtr packet(av_packet_alloc());
    const int32_t queueFrames = options_.queueCapacityFrames > 0
                                    ? options_.queueCapacityFrames
                                    : EncoderQueueFramesFor(width, height);
    std::vector<AvFramePtr> frames = AllocateFrames(queueFrames, width, height);
    const int32_t bands = options_.conversionBands > 0
                              ? options_.conversionBands
                              : ConversionBandsFor(width, height, processors);
    if (frames.empty()) {
        // The queue's pictures are the first large allocation a region needs.
        return CaptureError::RegionTooLarge;
    }
    if (!packet || !converter_.open(width, height, bands)) {
        converter_.close();
        return CaptureError::EncoderUnavailable;
    }
    packet_ = std::move(packet);
    queue_.reset(std::move(frames));
    // Without an AAC encoder the recording goes on without sound.
    sound_.setOutcome(sound_.hasInput() ? AudioOutcome::Recorded : AudioOutcome::None);
    audioBroken_ = false;
    if (sound_.hasInput()) {
        aac_ = AacEncoder::Open(sound_.channelCount());
        if (!aac_) {
            sound_.setOutcome(AudioOutcome::EncoderUnavailable);
        }
    }

    // The encoder thread opens the encoder itself, so that x264's worker
    // threads inherit its lowered priority.
    std::promise<bool> encoderOpened;
    std::future<bool> opened = encoderOpened.get_future();
    try {
        encoderThread_ = std::thread(&FfmpegWriter::runEncoder, this, width, height, tuning,
                                     std::move(encoderOpened));
    } catch (const std::system_error&) {
        release();
        return CaptureError::ThreadFailed;
    }
    if (!opened.get()) {
        encoderThread_.join();
        release();
        return CaptureError::EncoderUnavailable;
    }
    // The encoder thread now waits for its first frame and leaves the
    // encoder alone, so its parameter sets may be read here.
    if (const CaptureError error = openFile(utf8Path, replacing, width, height);
        error != CaptureError::Ok) {
        queue_.stop();
        encoderThread_.join();
        release();
        return error;
    }

    // openFile gave path_ the name the file was made under, if any.
    target_ = replacing ? utf8Path : std::string();
    replacing_ = replacing;
    outputMoved_ = false;
    tuning_ = tuning;
    hasFirstSample_ = false;
    lastPts_ = 0;
    failure_.store(CaptureError::Ok);
    isOpen_.store(true);
    return CaptureError::Ok;
}

CaptureError FfmpegWriter::write(const FrameView& frame, int64_t sampleTime100ns) {
    if (!isOpen_.load()) {
        return CaptureError::WriteFailed;
    }
    if (const CaptureError failure = failure_.load(); failure != CaptureError::Ok) {
        return failure;
    }
    AVFrame* target = nullptr;
    {
        const StageScope timed(options_.stageTimings, Stage::QueueWait);
        target = queue_.takeEmpty();
    }
    if (target == nullptr) {
        // Woken because the encoder gave up.
        const CaptureError failure = failure_.load();
        return failure != CaptureError::Ok ? failure : CaptureError::WriteFailed;
    }
    // The encoder normally lets go of a frame before it is recycled; should it
    // keep a reference, this copies instead of scribbling over its picture.
    bool converted = false;
    {
        const StageScope timed(options_.stageTimings, Stage::Convert);
        const std::optional<YuvPicture> picture =
            av_frame_make_writable(target) >= 0 ? YuvPictureOf(*target) : std::nullopt;
        converted = picture && converter_.convert(frame, *picture);
    }
    if (!converted) {
        queue_.returnEmpty(target);
        recordFailure(CaptureError::WriteFailed);
        return CaptureError::WriteFailed;
    }
    const int64_t pts = nextPts(sampleTime100ns);
    lastSampleTime100ns_ = sampleTime100ns;
    queue_.push(target, pts);
    return CaptureError::Ok;
}

void FfmpegWriter::recordingClockStarted(int64_t atMs) {
    if (aac_) {
        sound_.clockStarted(atMs);
    }
}

void FfmpegWriter::recordingPaused(int64_t atMs) {
    sound_.paused(atMs);
}

void FfmpegWriter::recordingResumed(int64_t atMs) {
    sound_.resumed(atMs);
}

void FfmpegWriter::setAudioInput(std::unique_ptr<AudioInput> input) {
    if (!isOpen_.load()) {
        sound_.setInput(std::move(input));
    }
}

void FfmpegWriter::setAudioMuted(bool muted) {
    sound_.setMuted(muted, SteadyNowUs());
}

CaptureError FfmpegWriter::finish() {
    if (!isOpen_.load()) {
        return CaptureError::WriteFailed;
    }
    queue_.closeInput();
    encoderThread_.join();

    // x264 still holds the last frames. After a failure on the capture side
    // they are good; after one of the encoder or the disk, draining fails
    // again harmlessly.
    const CaptureError drainError = encode(nullptr);

    // The sound up to the stop, then padded to the last picture's end.
    sound_.stopInput();
    if (sound_.timeline() != nullptr) {
        const int64_t end100ns = hasFirstSample_ ? lastSampleTime100ns_ + kSampleDuration100ns : 0;
        sound_.finishTrack(av_rescale_q(end100ns, k100nsTimeBase, k48kTimeBase));
        encodeAudio(std::chrono::milliseconds(0));
        if (aac_ && !audioBroken_) {
            aac_->drain([this](const AacSample& sample) { return writeAudioSample(sample); });
        }
    }
    CaptureError result = failure_.load();
    if (result == CaptureError::Ok) {
        result = drainError;
    }
    // Even after a failure the fragments written so far are worth an
    // ordinary file; if finishing fails, the fragmented file still plays.
    const CaptureError finishError = mp4_->finish(Ticks90kFrom100ns(kSampleDuration100ns));
    if (result == CaptureError::Ok) {
        result = finishError;
    }
    holdsPictures_.store(mp4_->holdsPictures());
    // Finished through the descriptor wherever the file is; whether that is
    // still where the user expects it is asked only now. A file without a
    // name cannot have been moved.
    outputMoved_ = !path_.empty() && !file_->isAt(path_);
    std::unique_ptr<PosixByteFile> file = std::move(file_);
    std::string path = std::move(path_);
    release();
    if (replacing_) {
        finishedFile_ = std::move(file);
        path_ = std::move(path);
    }
    return result;
}

void FfmpegWriter::discard() {
    if (isOpen_.load()) {
        queue_.stop();
        encoderThread_.join();
        sound_.stopInput();
        if (!path_.empty()) {
            file_->removeIfAt(path_);
        }
        release();
    }
    if (finishedFile_ && !path_.empty()) {
        finishedFile_->removeIfAt(path_);
    }
    finishedFile_.reset();  // one without a name goes with its descriptor
    path_.clear();
    replacing_ = false;
}

// Control thread. The encoder thread may be writing meanwhile: the move
// touches only the file's name, never its contents or the writer's state.
CaptureError FfmpegWriter::moveOverTarget() {
    PosixByteFile* file = isOpen_.load() ? file_.get() : finishedFile_.get();
    if (!replacing_ || file == nullptr) {
        return CaptureError::WriteFailed;
    }
    const CaptureError moved = MoveReplacementOver(*file, path_, target_);
    if (moved == CaptureError::Ok) {
        path_ = target_;
        replacing_ = false;
        finishedFile_.reset();
    }
    return moved;
}

int32_t FfmpegWriter::queuedFrames() const {
    return queue_.depth();
}

void FfmpegWriter::runEncoder(int32_t width, int32_t height, H264Tuning tuning,
                              std::promise<bool> opened) {
    LowerThisThreadsPriority(options_.encoderNiceSteps);
    encoder_ = OpenH264Encoder(width, height, tuning);
    const bool isOpen = encoder_ != nullptr;
    opened.set_value(isOpen);
    if (!isOpen) {
        return;
    }
    while (const auto queued = queue_.pop()) {
        if (options_.beforeEncodingFrame) {
            options_.beforeEncodingFrame();
        }
        queued->frame->pts = queued->pts;
        CaptureError error = CaptureError::Ok;
        {
            const StageScope timed(options_.stageTimings, Stage::Encode);
            error = encode(queued->frame);
        }
        queue_.recycle(queued->frame);
        if (error == CaptureError::Ok) {
            encodeAudio(std::chrono::milliseconds(0));
        }
        if (error != CaptureError::Ok) {
            recordFailure(error);
            queue_.stop();  // wakes a write waiting for room
            return;
        }
    }
}

// A null frame drains the encoder.
CaptureError FfmpegWriter::encode(const AVFrame* frame) {
    return EncodeInto(*encoder_, frame, *packet_,
                      [this](AVPacket& packet) { return writePacket(packet); });
}

// The recording's clock starts at its first sample. Sample times arrive in
// 100 ns units; the stream counts 90 kHz ticks, which hold whole
// milliseconds exactly. Ticks stay strictly increasing even should two
// samples round to the same tick.
int64_t FfmpegWriter::nextPts(int64_t sampleTime100ns) {
    if (!hasFirstSample_) {
        hasFirstSample_ = true;
        firstSampleTime100ns_ = sampleTime100ns;
        lastPts_ = 0;
        return 0;
    }
    int64_t pts =
        av_rescale_q(sampleTime100ns - firstSampleTime100ns_, k100nsTimeBase, kMediaTimeBase);
    if (pts <= lastPts_) {
        pts = lastPts_ + 1;
    }
    lastPts_ = pts;
    return pts;
}

CaptureError FfmpegWriter::openFile(const std::string& utf8Path, bool replacing, int32_t width,
                                    int32_t height) {
    H264NominalRate nominalRate;
    if (!nominalRate.open(*encoder_)) {
        return CaptureError::EncoderUnavailable;
    }
    const AVCodecParameters& parameters = nominalRate.parameters();
    VideoTrackFormat format{width, height, {}};
    if (parameters.extradata != nullptr && parameters.extradata_size > 0) {
        format.parameterSetsAnnexB.assign(parameters.extradata,
                                          parameters.extradata + parameters.extradata_size);
    }
    CaptureError created = CaptureError::Ok;
    std::string name = utf8Path;
    auto file = replacing ? CreateReplacement(utf8Path, name, created)
                          : PosixByteFile::createNew(utf8Path, created);
    if (!file) {
        return created;
    }
    FragmentedMp4Writer mp4 =
        aac_ ? FragmentedMp4Writer(*file, std::move(format), aac_->trackFormat())
             : FragmentedMp4Writer(*file, std::move(format));
    if (const CaptureError begun = mp4.begin(); begun != CaptureError::Ok) {
        if (!name.empty()) {
            file->removeIfAt(name);
        }
        return begun;
    }
    path_ = std::move(name);
    nominalRate_ = std::move(nominalRate);
    file_ = std::move(file);
    mp4_.emplace(std::move(mp4));
    return CaptureError::Ok;
}

// The packet's times are in the encoder's 90 kHz clock, the file's own.
CaptureError FfmpegWriter::writePacket(AVPacket& packet) {
    if (const int rewritten = nominalRate_.rewrite(packet); rewritten < 0) {
        return WriteErrorFromAvError(rewritten);
    }
    const H264Sample sample{std::span<const uint8_t>(packet.data, static_cast<size_t>(packet.size)),
                            packet.dts, packet.pts, (packet.flags & AV_PKT_FLAG_KEY) != 0};
    const CaptureError written = mp4_->write(sample);
    notePicturesOnDisk();
    return written;
}

void FfmpegWriter::notePicturesOnDisk() {
    if (mp4_->holdsPictures() && !holdsPictures_.load(std::memory_order_relaxed)) {
        holdsPictures_.store(true);
    }
}

void FfmpegWriter::encodeAudio(std::chrono::milliseconds wait) {
    SharedAudioTimeline* timeline = sound_.timeline();
    if (timeline == nullptr || !aac_ || audioBroken_ || !hasFirstSample_) {
        return;
    }
    const auto sink = [this](const AacSample& sample) { return writeAudioSample(sample); };
    while (const std::optional<PcmBlock> block =
               timeline->takeWaiting(AacEncoder::kFrameSamples, wait)) {
        if (aac_->encode(*block, sink) != CaptureError::Ok) {
            // The pictures go on; a file that can take nothing more fails
            // their next write too.
            audioBroken_ = true;
            return;
        }
    }
}

// The encoder's times are the recording clock's; the file's start at the
// first picture, as the pictures' own do.
CaptureError FfmpegWriter::writeAudioSample(const AacSample& sample) {
    const int64_t first48k = av_rescale_q(firstSampleTime100ns_, k100nsTimeBase, k48kTimeBase);
    const CaptureError written =
        mp4_->writeAudio(AacSample{sample.frame, sample.sampleTime48k - first48k});
    notePicturesOnDisk();  // sound can close a fragment of pictures too
    return written;
}

void FfmpegWriter::recordFailure(CaptureError error) {
    CaptureError expected = CaptureError::Ok;
    failure_.compare_exchange_strong(expected, error);
}

void FfmpegWriter::release() {
    isOpen_.store(false);
    queue_.reset({});
    converter_.close();
    packet_.reset();
    encoder_.reset();
    mp4_.reset();
    file_.reset();
    nominalRate_ = {};
    path_.clear();
    sound_.forgetTimeline();
    // The input stays for a retry of open (the name was taken); finish and
    // discard let it go.
    aac_.reset();
}

}  // namespace kestrelia
