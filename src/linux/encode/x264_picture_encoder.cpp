/*
 * Encodes pooled YUV 4:2:0 pictures with the H.264 encoder that OpenH264Encoder opens and hands
 * each resulting packet to a sink as an H264Sample. A picture is first given to libavcodec without
 * a copy, as a read-only buffer over the pool's memory; once libavcodec is seen to keep a
 * reference to that buffer after a send, every later picture is copied into a frame of this
 * object's own instead. Each packet passes through nominalRate_ before the sink sees it.
 */
#include "linux/encode/x264_picture_encoder.h"

#include "linux/encode/ffmpeg_encoding.h"
#include "linux/encode/ffmpeg_error.h"
#include "linux/encode/h264_encoder.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace kestrelia {
namespace {

// The pipeline owns the memory; libavcodec's last reference frees nothing.
void KeepPicture(void* /*opaque*/, uint8_t* /*data*/) {}

}  // namespace

std::unique_ptr<X264PictureEncoder> X264PictureEncoder::Open(int32_t width, int32_t height,
                                                             const H264Tuning& tuning) {
    std::unique_ptr<X264PictureEncoder> x264(new X264PictureEncoder());
    x264->encoder_ = OpenH264Encoder(width, height, tuning);
    x264->packet_.reset(av_packet_alloc());
    x264->wrapping_.reset(av_frame_alloc());
    // Null when any of the encoder, the packet, the wrapping frame or nominalRate_ cannot be set
    // up.
    if (!x264->encoder_ || !x264->packet_ || !x264->wrapping_ ||
        !x264->nominalRate_.open(*x264->encoder_)) {
        return nullptr;
    }
    return x264;
}

std::vector<uint8_t> X264PictureEncoder::parameterSetsAnnexB() const {
    const AVCodecParameters& parameters = nominalRate_.parameters();
    if (parameters.extradata == nullptr || parameters.extradata_size <= 0) {
        return {};
    }
    return {parameters.extradata, parameters.extradata + parameters.extradata_size};
}

CaptureError X264PictureEncoder::encode(const YuvPicture& picture, int64_t presentationTime90k,
                                        const EncodedPictureSink& sink) {
    if (picture.layout != ChromaLayout::Planar || picture.width != encoder_->width ||
        picture.height != encoder_->height) {
        return CaptureError::WriteFailed;
    }
    AVFrame* frame = frameFor(picture);
    if (frame == nullptr) {
        return CaptureError::WriteFailed;
    }
    frame->pts = presentationTime90k;
    const CaptureError sent = send(frame, sink);
    // A copying frame is kept for reuse; the wrapping frame is unreferenced after each send,
    // dropping this object's hold on the pool's memory.
    if (frame == wrapping_.get()) {
        // One reference left is the frame's own: libavcodec let go.
        if (av_buffer_get_ref_count(frame->buf[0]) > 1) {
            // Another reference means libavcodec kept the picture past the send; allocating
            // copying_ sends every later call down frameFor's copying branch, so the pool's memory
            // is not wrapped again.
            copying_.reset(av_frame_alloc());
        }
        av_frame_unref(frame);
    }
    return sent;
}

// The picture wrapped, or copied into a frame of libavcodec's own once it
// was seen to keep one.
AVFrame* X264PictureEncoder::frameFor(const YuvPicture& picture) {
    // For 1280x720 with strides 1280 and 640, luma is 921600 bytes and each chroma plane 640*720/2
    // = 230400, so the wrapped block is 1382400 bytes.
    const size_t lumaBytes = static_cast<size_t>(picture.lumaStrideBytes) * picture.height;
    const size_t chromaBytes = static_cast<size_t>(picture.chromaStrideBytes) * picture.height / 2;
    if (copying_) {
        AVFrame& frame = *copying_;
        if (frame.buf[0] == nullptr) {
            frame.format = AV_PIX_FMT_YUV420P;
            frame.width = picture.width;
            frame.height = picture.height;
            if (av_frame_get_buffer(&frame, 0) < 0) {
                return nullptr;
            }
        }
        // When libavcodec still references the last copy, this gives the frame a new buffer so
        // that data is not overwritten under it.
        if (av_frame_make_writable(&frame) < 0) {
            return nullptr;
        }
        const uint8_t* planes[4] = {picture.luma, picture.cb, picture.cr, nullptr};
        const int strides[4] = {static_cast<int>(picture.lumaStrideBytes),
                                static_cast<int>(picture.chromaStrideBytes),
                                static_cast<int>(picture.chromaStrideBytes), 0};
        av_image_copy(frame.data, frame.linesize, planes, strides, AV_PIX_FMT_YUV420P,
                      picture.width, picture.height);
        return &frame;
    }
    // The pool's picture is one block: luma, then Cb, then Cr.
    AVFrame& frame = *wrapping_;
    frame.buf[0] = av_buffer_create(picture.luma, lumaBytes + 2 * chromaBytes, KeepPicture, nullptr,
                                    AV_BUFFER_FLAG_READONLY);
    // The wrapper spans one contiguous block, so the picture is refused unless Cb starts right
    // after luma and Cr right after Cb.
    if (frame.buf[0] == nullptr || picture.cb != picture.luma + lumaBytes ||
        picture.cr != picture.cb + chromaBytes) {
        av_frame_unref(&frame);
        return nullptr;
    }
    frame.format = AV_PIX_FMT_YUV420P;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.data[0] = picture.luma;
    frame.data[1] = picture.cb;
    frame.data[2] = picture.cr;
    frame.linesize[0] = static_cast<int>(picture.lumaStrideBytes);
    frame.linesize[1] = static_cast<int>(picture.chromaStrideBytes);
    frame.linesize[2] = static_cast<int>(picture.chromaStrideBytes);
    return &frame;
}

// A null frame tells the encoder to flush, so the packets it still holds go to the sink.
CaptureError X264PictureEncoder::drain(const EncodedPictureSink& sink) {
    return send(nullptr, sink);
}

// The packets' times are in the encoder's 90 kHz clock, the file's own.
CaptureError X264PictureEncoder::send(const AVFrame* frame, const EncodedPictureSink& sink) {
    return EncodeInto(*encoder_, frame, *packet_, [this, &sink](AVPacket& packet) {
        // A negative result is an FFmpeg error, returned as a CaptureError instead of passing the
        // packet on.
        if (const int rewritten = nominalRate_.rewrite(packet); rewritten < 0) {
            return WriteErrorFromAvError(rewritten);
        }
        // The sample's bytes are a span over the packet's data, not a copy.
        return sink(
            H264Sample{std::span<const uint8_t>(packet.data, static_cast<size_t>(packet.size)),
                       packet.dts, packet.pts, (packet.flags & AV_PKT_FLAG_KEY) != 0});
    });
}

}  // namespace kestrelia
