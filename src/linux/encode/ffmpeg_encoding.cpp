/*
 * Opens FFmpeg encoders and moves frames and packets through them, reporting failures as null or a
 * CaptureError rather than FFmpeg codes.
 */
#include "linux/encode/ffmpeg_encoding.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace kestrelia {

AvCodecContextPtr OpenEncoder(const char* encoderName,
                              const std::function<void(AVCodecContext&)>& configure,
                              const std::vector<EncoderOption>& options) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (codec == nullptr) {
        return nullptr;
    }
    AvCodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) {
        return nullptr;
    }
    configure(*encoder);
    // This is set after configure runs, so a configure callback cannot turn global headers off.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* dictionary = nullptr;
    for (const auto& [name, value] : options) {
        av_dict_set(&dictionary, name.c_str(), value.c_str(), 0);
    }
    // avcodec_open2 removes the options it used from the dictionary, and whatever is left is freed
    // with it.
    const int opened = avcodec_open2(encoder.get(), codec, &dictionary);
    av_dict_free(&dictionary);
    if (opened < 0) {
        return nullptr;
    }
    return encoder;
}

CaptureError EncodeInto(AVCodecContext& encoder, const AVFrame* frame, AVPacket& packet,
                        const std::function<CaptureError(AVPacket&)>& take) {
    const int sent = avcodec_send_frame(&encoder, frame);
    // Draining a drained encoder is no error.
    if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
        return CaptureError::WriteFailed;
    }
    for (;;) {
        const int received = avcodec_receive_packet(&encoder, &packet);
        // EAGAIN means the encoder needs more input, and EOF means it is fully drained; both end a
        // normal call.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return CaptureError::Ok;
        }
        if (received < 0) {
            return CaptureError::WriteFailed;
        }
        const CaptureError error = take(packet);
        // The packet is unreferenced even when take fails, so it is empty for the next call.
        av_packet_unref(&packet);
        if (error != CaptureError::Ok) {
            return error;
        }
    }
}

}  // namespace kestrelia
