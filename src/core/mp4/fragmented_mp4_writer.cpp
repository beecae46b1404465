/*
 * Turns encoded H.264 pictures, and optionally AAC frames, into a fragmented MP4 written straight
 * to a ByteFile, which finish then finalises in place. write holds each picture until the next one
 * arrives, and appendHeld then gives it its duration and adds it to the open fragment. writeAudio
 * queues sound frames, which placeWaitingAudio moves into the same fragment up to where its
 * pictures end. closeFragment writes the moof, then the picture data, then the sound data at
 * fileEnd_. Errors pass through fail, which keeps the first one so that later calls return it, and
 * the header must be out before any fragment.
 */
#include "core/mp4/fragmented_mp4_writer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_finaliser.h"
#include "core/mp4/mp4_init_segment.h"

namespace kestrelia {
namespace {

// Used both for the track headers writeHeader builds and for the runs closeFragment emits, so each
// run lands in its track.
constexpr uint32_t kVideoTrackId = 1;
constexpr uint32_t kAudioTrackId = 2;

// Hostile times are kept far from overflow; they can only make a strange
// timeline.
constexpr int64_t kTimeBound = int64_t{1} << 58;

// Keeping times within 2^58 keeps the scaling by 16 in Samples48kFromTicks90k below 2^62, far from
// overflow.
int64_t BoundTime(int64_t time) {
    return std::clamp(time, -kTimeBound, kTimeBound);
}

// Rounded to nearest: 48 kHz is 8/15 of 90 kHz.
int64_t Samples48kFromTicks90k(int64_t ticks90k) {
    const int64_t scaled = BoundTime(ticks90k) * 16;
    const int64_t quotient = scaled / 30;
    const int64_t remainder = scaled % 30;
    // C++ division truncates toward zero, so a negative remainder is folded back to get floor
    // division: -1 tick gives quotient 0 and remainder -16, so floor -1 and remainder 14; 14 is
    // below 15, so the result stays -1.
    const int64_t floor = remainder < 0 ? quotient - 1 : quotient;
    const int64_t positive = remainder < 0 ? remainder + 30 : remainder;
    return floor + (positive >= 15 ? 1 : 0);
}

// Negative values become 0 and values past 2^32-1 saturate, so durations never wrap.
uint32_t ClampToU32(int64_t value) {
    return static_cast<uint32_t>(
        std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
}

int32_t ClampToI32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

int64_t Ticks90kFrom100ns(int64_t time100ns) {
    // 90 kHz is 9 ticks per 1000 units of 100 ns; split so nothing overflows.
    const int64_t whole = time100ns / 1000;
    const int64_t part = time100ns % 1000;
    // The ±500 makes the truncating division round half away from zero: 1111 units gives whole 1,
    // part 111, (999+500)/1000 = 1, so 10 ticks; -1111 gives -10.
    const int64_t rounded = (part * 9 + (part >= 0 ? 500 : -500)) / 1000;
    return whole * 9 + rounded;
}

std::vector<uint8_t> AacLcAudioSpecificConfig(int32_t channelCount) {
    // Object type 2 (LC), frequency index 3 (48 kHz), the channel
    // configuration, then three zero bits.
    const auto channels = static_cast<uint8_t>(std::clamp(channelCount, 1, 2));
    // The 4-bit frequency index straddles the two bytes: its top three bits end the first byte
    // after the 5-bit object type, and its low bit starts the second before the channel
    // configuration; for two channels the bytes are 17 and 144.
    return {static_cast<uint8_t>(2 << 3 | 3 >> 1),
            static_cast<uint8_t>((3 & 1) << 7 | channels << 3)};
}

FragmentedMp4Writer::FragmentedMp4Writer(ByteFile& file, VideoTrackFormat format,
                                         FragmentedMp4WriterLimits limits)
    : file_(file), format_(std::move(format)), limits_(limits) {
    // When no parameter sets come out of the format, parameterSets_ stays empty and the header
    // waits for in-band sets with a key frame.
    if (!format_.parameterSetsAnnexB.empty()) {
        parameterSets_ = FindParameterSets(format_.parameterSetsAnnexB);
    }
}

FragmentedMp4Writer::FragmentedMp4Writer(ByteFile& file, VideoTrackFormat format,
                                         AacTrackFormat audio, FragmentedMp4WriterLimits limits)
    : file_(file), format_(std::move(format)), limits_(limits), audio_(std::move(audio)) {
    if (!format_.parameterSetsAnnexB.empty()) {
        parameterSets_ = FindParameterSets(format_.parameterSetsAnnexB);
    }
}

CaptureError FragmentedMp4Writer::begin() {
    // A failed writer returns its failure; one whose header is already out, or that has no
    // parameter sets yet, returns Ok and writes nothing.
    if (failure_ != CaptureError::Ok || headerWritten_ || !parameterSets_) {
        return failure_;
    }
    const CaptureError error = writeHeader();
    return error == CaptureError::Ok ? error : fail(error);
}

CaptureError FragmentedMp4Writer::write(const H264Sample& sample) {
    if (failure_ != CaptureError::Ok) {
        return failure_;
    }
    if (finished_) {
        return fail(CaptureError::WriteFailed);
    }
    // Unlike an oversized sound frame, an oversized picture becomes the writer's lasting failure.
    if (sample.annexB.size() > limits_.maxSampleBytes) {
        return fail(CaptureError::WriteFailed);
    }
    if (!headerWritten_) {
        // Until a key frame with known parameter sets, nothing decodes.
        if (!sample.isKeyFrame) {
            // Dropped pictures set no origin, so the timeline starts at the first picture actually
            // kept.
            return CaptureError::Ok;
        }
        if (!parameterSets_) {
            parameterSets_ = FindParameterSets(sample.annexB);
        }
        if (!parameterSets_) {
            return CaptureError::Ok;
        }
        if (const CaptureError error = writeHeader(); error != CaptureError::Ok) {
            return fail(error);
        }
    }
    HeldSample next;
    AppendLengthPrefixed(sample.annexB, *parameterSets_, next.data);
    if (next.data.empty()) {
        return CaptureError::Ok;
    }
    // Until finish, the last sample written is always held.
    if (!originKnown_) {
        originKnown_ = true;
        origin90k_ = sample.decodeTime90k;
    }
    // Saturating, so that hostile times cannot overflow; they can only
    // make a strange timeline.
    int64_t decodeTime = sample.decodeTime90k < origin90k_ ? 0 : sample.decodeTime90k - origin90k_;
    // A picture at 3000 after a held one at 3000 becomes 3001, so every held picture lasts at
    // least one tick.
    if (held_ && decodeTime <= held_->decodeTime90k) {
        decodeTime = held_->decodeTime90k + 1;
    }
    // Capping at half the range leaves headroom for adding to the held time, here and in finish.
    decodeTime = std::min<int64_t>(decodeTime, std::numeric_limits<int64_t>::max() / 2);
    next.decodeTime90k = decodeTime;
    // The encoder's own offset, kept even where the decode time had to move.
    next.compositionOffset = ClampToI32(sample.presentationTime90k - sample.decodeTime90k);
    next.isKeyFrame = sample.isKeyFrame;

    if (held_) {
        // The held picture lasts until this one's decode time, and whether this one is a key frame
        // decides if the fragment closes before it.
        if (const CaptureError error = appendHeld(decodeTime, next.isKeyFrame);
            error != CaptureError::Ok) {
            return fail(error);
        }
    }
    held_ = std::move(next);
    return CaptureError::Ok;
}

CaptureError FragmentedMp4Writer::writeAudio(const AacSample& sample) {
    if (failure_ != CaptureError::Ok) {
        return failure_;
    }
    if (finished_) {
        return fail(CaptureError::WriteFailed);
    }
    if (!audio_ || sample.frame.size() > limits_.maxAudioSampleBytes) {
        // Returned without fail, so failure_ stays Ok and the recording goes on.
        return CaptureError::WriteFailed;
    }
    if (sample.frame.empty()) {
        return CaptureError::Ok;
    }
    waitingAudio_.push_back(
        WaitingAudio{std::vector<uint8_t>(sample.frame.begin(), sample.frame.end()),
                     BoundTime(sample.sampleTime48k)});
    waitingAudioBytes_ += sample.frame.size();
    if (!audioWaitsTooLong()) {
        return CaptureError::Ok;
    }
    if (!originKnown_) {
        // Without a picture there is no timeline yet; the oldest sound
        // would be from before the first picture anyway.
        waitingAudioBytes_ -= waitingAudio_.front().frame.size();
        // One frame is dropped for each one added, so the queue stops growing while no picture has
        // set the origin.
        waitingAudio_.pop_front();
        return CaptureError::Ok;
    }
    // The pictures stall: the sound goes out without them.
    const CaptureError error = closeFragment(std::nullopt);
    return error == CaptureError::Ok ? error : fail(error);
}

CaptureError FragmentedMp4Writer::finish(int64_t lastDuration90k) {
    if (finished_) {
        return failure_ != CaptureError::Ok ? failure_ : CaptureError::WriteFailed;
    }
    finished_ = true;
    if (!headerWritten_) {
        return failure_ != CaptureError::Ok ? failure_ : CaptureError::WriteFailed;
    }
    if (failure_ == CaptureError::Ok && held_) {
        // A last duration of zero or less still gives the final picture one tick.
        const int64_t end = held_->decodeTime90k + std::max<int64_t>(lastDuration90k, 1);
        // Passing false means only the overflow limits can close the fragment here; the
        // closeFragment below writes what remains.
        if (const CaptureError error = appendHeld(end, false); error != CaptureError::Ok) {
            fail(error);
        }
    }
    // Sound queued without an origin has no place on the timeline and is discarded by the clears
    // below.
    const bool soundLeft = originKnown_ && !waitingAudio_.empty();
    if (failure_ == CaptureError::Ok && (!fragmentSamples_.empty() || soundLeft)) {
        if (const CaptureError error = closeFragment(std::nullopt); error != CaptureError::Ok) {
            fail(error);
        }
    }
    held_.reset();
    fragmentSamples_.clear();
    fragmentData_ = {};
    waitingAudio_.clear();
    fragmentAudioSamples_.clear();
    fragmentAudioData_ = {};
    // Even after a failure the fragments on disk are worth an ordinary file;
    // should finishing fail, the fragmented file still plays. The file is
    // the one this writer has just written and held all along, so it is
    // finished however long the recording ran.
    const CaptureError finished = FinaliseFragmentedMp4(file_, file_, Mp4LayoutBounds::None());
    return failure_ != CaptureError::Ok ? failure_ : finished;
}

CaptureError FragmentedMp4Writer::writeHeader() {
    Mp4TrackHeader video;
    video.trackId = kVideoTrackId;
    video.timescale = kVideoTimescale;
    video.handlerType = Mp4Type("vide");
    video.mediaHeaderType = Mp4Type("vmhd");
    video.width = format_.width;
    video.height = format_.height;
    // Callers reach this only once parameterSets_ holds a value.
    video.sampleEntry = AvcSampleEntry(format_.width, format_.height, *parameterSets_);
    std::vector<Mp4TrackHeader> tracks = {video};
    if (audio_) {
        Mp4TrackHeader sound;
        sound.trackId = kAudioTrackId;
        sound.timescale = kAudioTimescale;
        sound.handlerType = Mp4Type("soun");
        sound.mediaHeaderType = Mp4Type("smhd");
        const std::vector<uint8_t> config = audio_->audioSpecificConfig.empty()
                                                ? AacLcAudioSpecificConfig(audio_->channelCount)
                                                : audio_->audioSpecificConfig;
        // The same clamp to one or two channels as AacLcAudioSpecificConfig, so the entry and a
        // built configuration agree.
        sound.sampleEntry = AacSampleEntry(std::clamp(audio_->channelCount, 1, 2), kAudioTimescale,
                                           config, audio_->averageBitrate);
        // The edit skips the priming that audioMediaTime adds to every frame's media time.
        sound.editMediaTime = audio_->primingSamples;
        tracks.push_back(std::move(sound));
    }
    const std::vector<uint8_t> header = BuildFragmentedInitSegment(tracks);
    // Offset 0 relies on a new, empty file; fragments then follow from fileEnd_.
    if (const CaptureError error = file_.writeAt(0, header); error != CaptureError::Ok) {
        return error;
    }
    fileEnd_ = header.size();
    // Set before the flush, so a failed flush still leaves hasHeader true while the caller records
    // the error.
    headerWritten_ = true;
    return file_.flush();
}

CaptureError FragmentedMp4Writer::appendHeld(int64_t nextDecodeTime90k, bool nextIsKeyFrame) {
    HeldSample sample = std::move(*held_);
    held_.reset();
    if (fragmentSamples_.empty()) {
        fragmentStart90k_ = sample.decodeTime90k;
    }
    // The duration is the gap to the next picture: a held picture at 0 followed by one at 3000
    // lasts 3000 ticks.
    fragmentSamples_.push_back(Mp4FragmentSample{
        ClampToU32(nextDecodeTime90k - sample.decodeTime90k),
        static_cast<uint32_t>(sample.data.size()), sample.compositionOffset, sample.isKeyFrame});
    fragmentData_.insert(fragmentData_.end(), sample.data.begin(), sample.data.end());

    const int64_t span = nextDecodeTime90k - fragmentStart90k_;
    // With the defaults, a fragment starting at 0 closes before a key frame at 45000 but not
    // before one at 44999.
    const bool startsNewFragment = nextIsKeyFrame && span >= limits_.fragmentSpan90k;
    const bool overflowing = span >= limits_.maxFragmentSpan90k ||
                             fragmentData_.size() >= limits_.maxFragmentBytes ||
                             fragmentSamples_.size() >= limits_.maxFragmentSamples;
    // Passing the next decode time lets only sound that starts before the next picture join this
    // fragment.
    return startsNewFragment || overflowing ? closeFragment(nextDecodeTime90k) : CaptureError::Ok;
}

int64_t FragmentedMp4Writer::audioMediaTime(int64_t sampleTime48k) const {
    const int64_t priming = audio_ ? audio_->primingSamples : 0;
    // For example, with the origin at 90000 ticks (48000 samples) and 1024 priming samples, a
    // frame stamped 46976 lies at media time 0.
    return sampleTime48k - Samples48kFromTicks90k(origin90k_) + priming;
}

bool FragmentedMp4Writer::audioWaitsTooLong() const {
    if (waitingAudio_.empty()) {
        return false;
    }
    const int64_t span48k =
        waitingAudio_.back().sampleTime48k - waitingAudio_.front().sampleTime48k;
    // Span runs from the first to the last waiting frame's start; with the defaults the limit is 4
    // seconds, 192000 samples.
    return span48k >= Samples48kFromTicks90k(limits_.maxFragmentSpan90k) ||
           waitingAudioBytes_ >= limits_.maxFragmentBytes ||
           waitingAudio_.size() >= limits_.maxFragmentSamples;
}

void FragmentedMp4Writer::placeWaitingAudio(std::optional<int64_t> soundUntil90k) {
    const int64_t priming = audio_ ? audio_->primingSamples : 0;
    while (!waitingAudio_.empty()) {
        WaitingAudio& frame = waitingAudio_.front();
        int64_t mediaTime = audioMediaTime(frame.sampleTime48k);
        // Subtracting priming compares on the file's timeline: with 1024 priming and soundUntil
        // 45000 ticks (24000 samples), a frame at media time 25024 stays queued, and so do all
        // behind it.
        if (soundUntil90k && mediaTime - priming >= Samples48kFromTicks90k(*soundUntil90k)) {
            break;
        }
        waitingAudioBytes_ -= frame.frame.size();
        // Sound from before the first picture has no place on the timeline.
        if (mediaTime >= 0) {
            // lastAudioMediaTime_ carries over between fragments, so media times rise across them
            // too.
            mediaTime = std::max(mediaTime, lastAudioMediaTime_ + 1);
            if (fragmentAudioSamples_.empty()) {
                fragmentAudioStart_ = mediaTime;
            } else {
                // The previous frame lasts until this one starts; each new frame first assumes a
                // full 1024 samples.
                fragmentAudioSamples_.back().duration = ClampToU32(mediaTime - lastAudioMediaTime_);
            }
            fragmentAudioSamples_.push_back(Mp4FragmentSample{
                kAacFrameSamples, static_cast<uint32_t>(frame.frame.size()), 0, true});
            fragmentAudioData_.insert(fragmentAudioData_.end(), frame.frame.begin(),
                                      frame.frame.end());
            lastAudioMediaTime_ = mediaTime;
        }
        // Frames from before the first picture are popped too, their bytes already counted off.
        waitingAudio_.pop_front();
    }
    // The last frame lasts until the next one that is already known.
    if (!fragmentAudioSamples_.empty() && !waitingAudio_.empty()) {
        const int64_t next = audioMediaTime(waitingAudio_.front().sampleTime48k);
        if (next > lastAudioMediaTime_) {
            fragmentAudioSamples_.back().duration = ClampToU32(next - lastAudioMediaTime_);
        }
    }
}

CaptureError FragmentedMp4Writer::closeFragment(std::optional<int64_t> soundUntil90k) {
    // Before the origin, sound has no media time, so it stays queued.
    if (originKnown_) {
        placeWaitingAudio(soundUntil90k);
    }
    std::vector<Mp4TrackRun> runs;
    const bool hasPictures = !fragmentSamples_.empty();
    if (hasPictures) {
        Mp4TrackRun run;
        run.trackId = kVideoTrackId;
        run.baseDecodeTime = static_cast<uint64_t>(fragmentStart90k_);
        run.samples = std::move(fragmentSamples_);
        runs.push_back(std::move(run));
    }
    if (!fragmentAudioSamples_.empty()) {
        Mp4TrackRun run;
        run.trackId = kAudioTrackId;
        run.baseDecodeTime = static_cast<uint64_t>(fragmentAudioStart_);
        run.samples = std::move(fragmentAudioSamples_);
        runs.push_back(std::move(run));
    }
    fragmentSamples_.clear();
    fragmentAudioSamples_.clear();
    if (runs.empty()) {
        return CaptureError::Ok;
    }
    // The sequence number advances only when a fragment is actually built.
    const std::vector<uint8_t> header = BuildMovieFragmentHeader(nextSequenceNumber_++, runs);
    // In the order of the runs: the pictures, then the sound.
    CaptureError error = file_.writeAt(fileEnd_, header);
    uint64_t end = fileEnd_ + header.size();
    // The data follows the moof back to back, picture bytes before sound bytes; an empty buffer
    // writes nothing, and after a failed write the rest are skipped.
    for (const std::vector<uint8_t>* data : {&fragmentData_, &fragmentAudioData_}) {
        if (error == CaptureError::Ok && !data->empty()) {
            error = file_.writeAt(end, *data);
            end += data->size();
        }
    }
    // Cleared even on failure: fail keeps the error, and later closes are skipped.
    fragmentData_.clear();
    fragmentAudioData_.clear();
    if (error != CaptureError::Ok) {
        return error;
    }
    // fileEnd_ moves only once every write has succeeded.
    fileEnd_ = end;
    // Handed to the disk at once: a crash loses at most the fragment being
    // gathered, a power cut little more. Waiting for the disk here would
    // hold the encoder up (a sync took 360 ms at 2160p); finishing waits.
    error = file_.flushWithoutWaiting();
    if (error == CaptureError::Ok && hasPictures) {
        // Set only after a fragment with pictures was written and handed to the disk without
        // error.
        holdsPictures_ = true;
    }
    return error;
}

CaptureError FragmentedMp4Writer::fail(CaptureError error) {
    // Later errors return the first one kept instead of their own.
    if (failure_ == CaptureError::Ok) {
        failure_ = error;
    }
    return failure_;
}

}  // namespace kestrelia
