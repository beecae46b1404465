#include "mp4/fragmented_mp4_writer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "mp4/mp4_bytes.h"
#include "mp4/mp4_finaliser.h"
#include "mp4/mp4_init_segment.h"

namespace kestrelia {
namespace {

constexpr uint32_t kVideoTrackId = 1;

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
    const int64_t rounded = (part * 9 + (part >= 0 ? 500 : -500)) / 1000;
    return whole * 9 + rounded;
}

FragmentedMp4Writer::FragmentedMp4Writer(ByteFile& file, VideoTrackFormat format,
                                         FragmentedMp4WriterLimits limits)
    : file_(file), format_(std::move(format)), limits_(limits) {
    if (!format_.parameterSetsAnnexB.empty()) {
        parameterSets_ = FindParameterSets(format_.parameterSetsAnnexB);
    }
}

CaptureError FragmentedMp4Writer::begin() {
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
    if (sample.annexB.size() > limits_.maxSampleBytes) {
        return fail(CaptureError::WriteFailed);
    }
    if (!headerWritten_) {
        // Until a key frame with known parameter sets, nothing decodes.
        if (!sample.isKeyFrame) {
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
    // Until finish, the last sample written is always held.
    if (!held_) {
        origin90k_ = sample.decodeTime90k;
    }

    HeldSample next;
    AppendLengthPrefixed(sample.annexB, *parameterSets_, next.data);
    if (next.data.empty()) {
        return CaptureError::Ok;
    }
    // Saturating, so that hostile times cannot overflow; they can only
    // make a strange timeline.
    int64_t decodeTime = sample.decodeTime90k < origin90k_ ? 0 : sample.decodeTime90k - origin90k_;
    if (held_ && decodeTime <= held_->decodeTime90k) {
        decodeTime = held_->decodeTime90k + 1;
    }
    decodeTime = std::min<int64_t>(decodeTime, std::numeric_limits<int64_t>::max() / 2);
    next.decodeTime90k = decodeTime;
    // The encoder's own offset, kept even where the decode time had to move.
    next.compositionOffset = ClampToI32(sample.presentationTime90k - sample.decodeTime90k);
    next.isKeyFrame = sample.isKeyFrame;

    if (held_) {
        if (const CaptureError error = appendHeld(decodeTime, next.isKeyFrame);
            error != CaptureError::Ok) {
            return fail(error);
        }
    }
    held_ = std::move(next);
    return CaptureError::Ok;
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
        const int64_t end = held_->decodeTime90k + std::max<int64_t>(lastDuration90k, 1);
        if (const CaptureError error = appendHeld(end, false); error != CaptureError::Ok) {
            fail(error);
        }
    }
    if (failure_ == CaptureError::Ok && !fragmentSamples_.empty()) {
        if (const CaptureError error = closeFragment(); error != CaptureError::Ok) {
            fail(error);
        }
    }
    held_.reset();
    fragmentSamples_.clear();
    fragmentData_ = {};
    // Even after a failure the fragments on disk are worth an ordinary file;
    // should finishing fail, the fragmented file still plays.
    const CaptureError finished = FinaliseFragmentedMp4(file_, file_);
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
    video.sampleEntry = AvcSampleEntry(format_.width, format_.height, *parameterSets_);
    const std::vector<uint8_t> header = BuildFragmentedInitSegment({video});
    if (const CaptureError error = file_.writeAt(0, header); error != CaptureError::Ok) {
        return error;
    }
    fileEnd_ = header.size();
    headerWritten_ = true;
    return file_.flush();
}

CaptureError FragmentedMp4Writer::appendHeld(int64_t nextDecodeTime90k, bool nextIsKeyFrame) {
    HeldSample sample = std::move(*held_);
    held_.reset();
    if (fragmentSamples_.empty()) {
        fragmentStart90k_ = sample.decodeTime90k;
    }
    fragmentSamples_.push_back(Mp4FragmentSample{
        ClampToU32(nextDecodeTime90k - sample.decodeTime90k),
        static_cast<uint32_t>(sample.data.size()), sample.compositionOffset, sample.isKeyFrame});
    fragmentData_.insert(fragmentData_.end(), sample.data.begin(), sample.data.end());

    const int64_t span = nextDecodeTime90k - fragmentStart90k_;
    const bool startsNewFragment = nextIsKeyFrame && span >= limits_.fragmentSpan90k;
    const bool overflowing = span >= limits_.maxFragmentSpan90k ||
                             fragmentData_.size() >= limits_.maxFragmentBytes ||
                             fragmentSamples_.size() >= limits_.maxFragmentSamples;
    return startsNewFragment || overflowing ? closeFragment() : CaptureError::Ok;
}

CaptureError FragmentedMp4Writer::closeFragment() {
    Mp4TrackRun run;
    run.trackId = kVideoTrackId;
    run.baseDecodeTime = static_cast<uint64_t>(fragmentStart90k_);
    run.samples = std::move(fragmentSamples_);
    fragmentSamples_.clear();
    const std::vector<uint8_t> header = BuildMovieFragmentHeader(nextSequenceNumber_++, {run});
    const uint64_t dataBytes = fragmentData_.size();
    CaptureError error = file_.writeAt(fileEnd_, header);
    if (error == CaptureError::Ok) {
        error = file_.writeAt(fileEnd_ + header.size(), fragmentData_);
    }
    fragmentData_.clear();
    if (error != CaptureError::Ok) {
        return error;
    }
    fileEnd_ += header.size() + dataBytes;
    // Handed to the disk at once: a crash loses at most the fragment being
    // gathered, a power cut little more. Waiting for the disk here would
    // hold the encoder up (a sync took 360 ms at 2160p); finishing waits.
    return file_.flushWithoutWaiting();
}

CaptureError FragmentedMp4Writer::fail(CaptureError error) {
    if (failure_ == CaptureError::Ok) {
        failure_ = error;
    }
    return failure_;
}

}  // namespace kestrelia
