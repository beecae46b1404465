#include "encode/fragmented_mp4_muxer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "capture/video_writer.h"
#include "encode/ffmpeg_error.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace kestrelia {
namespace {

// empty_moov: the header is complete before the first frame, so the file
// plays from its first fragment on. default_base_moof: fragments locate
// their data relative to their own moof, as current players expect.
// skip_trailer: no mfra index at the end; the finished file gets a full moov.
constexpr char kFragmentFlags[] = "frag_keyframe+empty_moov+default_base_moof+skip_trailer";

CaptureError CheckIo(const AVFormatContext& output, int result) {
    if (result >= 0 && output.pb != nullptr && output.pb->error < 0) {
        result = output.pb->error;
    }
    return result < 0 ? WriteErrorFromAvError(result) : CaptureError::Ok;
}

// Creates the file only when no file of that name exists, so that a
// recording is never written over another one. FFmpeg's file protocol
// cannot open exclusively, so the name is taken here and then opened by
// FFmpeg, which truncates the empty file that is already ours.
CaptureError ReserveNewFile(const std::string& utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        switch (errno) {
            case EEXIST:
                return CaptureError::OutputExists;
            case ENOSPC:
            case EDQUOT:
                return CaptureError::DiskFull;
            default:
                return CaptureError::OutputUnwritable;
        }
    }
    ::close(fd);
    return CaptureError::Ok;
}

}  // namespace

CaptureError FragmentedMp4Muxer::open(const std::string& utf8Path, const AVCodecContext& encoder) {
    AVFormatContext* rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", utf8Path.c_str()) < 0) {
        return CaptureError::WriteFailed;
    }
    AvFormatContextPtr output(rawOutput);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    AvPacketPtr held(av_packet_alloc());
    H264NominalRate nominalRate;
    if (stream == nullptr || !held || !nominalRate.open(encoder) ||
        avcodec_parameters_copy(stream->codecpar, &nominalRate.parameters()) < 0) {
        return CaptureError::WriteFailed;
    }
    stream->time_base = encoder.time_base;
    stream->avg_frame_rate = AVRational{kNominalFramesPerSecond, 1};
    stream->r_frame_rate = stream->avg_frame_rate;
    stream->sample_aspect_ratio = encoder.sample_aspect_ratio;

    if (const CaptureError reserved = ReserveNewFile(utf8Path); reserved != CaptureError::Ok) {
        return reserved;
    }
    if (avio_open(&output->pb, utf8Path.c_str(), AVIO_FLAG_WRITE) < 0) {
        unlink(utf8Path.c_str());
        return CaptureError::OutputUnwritable;
    }
    // The muxer buffers a whole fragment and writes it in one go; flushing
    // after every packet therefore hands each finished fragment to the OS at
    // once, where it survives the process being killed.
    output->flush_packets = 1;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", kFragmentFlags, 0);
    int result = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (result >= 0) {
        avio_flush(output->pb);
    }
    const CaptureError headerError = CheckIo(*output, result);
    if (headerError != CaptureError::Ok) {
        output.reset();
        unlink(utf8Path.c_str());
        return headerError;
    }
    nominalRate_ = std::move(nominalRate);
    output_ = std::move(output);
    stream_ = stream;
    encoderTimeBase_ = encoder.time_base;
    held_ = std::move(held);
    return CaptureError::Ok;
}

CaptureError FragmentedMp4Muxer::write(AVPacket& packet) {
    if (const int rewritten = nominalRate_.rewrite(packet); rewritten < 0) {
        return WriteErrorFromAvError(rewritten);
    }
    av_packet_rescale_ts(&packet, encoderTimeBase_, stream_->time_base);
    packet.stream_index = stream_->index;
    CaptureError result = CaptureError::Ok;
    if (held_->data != nullptr) {
        held_->duration = packet.dts - held_->dts;
        result = writeHeld();
    }
    av_packet_move_ref(held_.get(), &packet);
    return result;
}

CaptureError FragmentedMp4Muxer::close(int64_t lastDuration) {
    if (!output_) {
        return CaptureError::WriteFailed;
    }
    CaptureError result = CaptureError::Ok;
    if (held_->data != nullptr) {
        held_->duration = av_rescale_q(lastDuration, encoderTimeBase_, stream_->time_base);
        result = writeHeld();
    }
    const CaptureError trailerError = CheckIo(*output_, av_write_trailer(output_.get()));
    if (result == CaptureError::Ok) {
        result = trailerError;
    }
    const int closed = avio_closep(&output_->pb);
    if (result == CaptureError::Ok && closed < 0) {
        result = WriteErrorFromAvError(closed);
    }
    abandon();
    return result;
}

void FragmentedMp4Muxer::abandon() {
    output_.reset();
    stream_ = nullptr;
    held_.reset();
    nominalRate_ = {};
}

CaptureError FragmentedMp4Muxer::writeHeld() {
    // Takes the packet's reference and leaves held_ blank.
    return CheckIo(*output_, av_interleaved_write_frame(output_.get(), held_.get()));
}

}  // namespace kestrelia
