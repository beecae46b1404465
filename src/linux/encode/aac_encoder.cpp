/*
 * Wraps FFmpeg's AAC encoder for the recording's sound. Open configures it and preallocates one
 * planar-float frame and one packet. encode converts each 16-bit interleaved block into that
 * frame, and drain flushes the encoder; both go through send, which hands every packet to the sink
 * with its pts. The frame and packet are reused on every call, so nothing can be encoded unless
 * Open has succeeded.
 */
#include "linux/encode/aac_encoder.h"

#include <algorithm>

#include "linux/encode/ffmpeg_encoding.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kestrelia {

constexpr int64_t kAacBitRate = 128'000;

std::unique_ptr<AacEncoder> AacEncoder::Open(int32_t channelCount) {
    // Only mono and stereo are accepted; any other count returns null before FFmpeg is touched.
    if (channelCount < 1 || channelCount > 2) {
        return nullptr;
    }
    std::unique_ptr<AacEncoder> aac(new AacEncoder());
    aac->encoder_ = OpenEncoder("aac", [channelCount](AVCodecContext& encoder) {
        encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder.sample_rate = kRecordingSampleRate;
        av_channel_layout_default(&encoder.ch_layout, channelCount);
        encoder.bit_rate = kAacBitRate;
        encoder.profile = FF_PROFILE_AAC_LOW;
        encoder.time_base = AVRational{1, kRecordingSampleRate};
    });
    aac->frame_.reset(av_frame_alloc());
    aac->packet_.reset(av_packet_alloc());
    // The frame-size check ties one block to one encoder frame: an encoder wanting another size
    // would misplace samples, so it is refused.
    if (!aac->encoder_ || !aac->frame_ || !aac->packet_ ||
        aac->encoder_->frame_size != static_cast<int>(kFrameSamples)) {
        return nullptr;
    }
    const AVCodecContext& encoder = *aac->encoder_;
    aac->takesShortFrames_ = (encoder.codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;

    AVFrame& frame = *aac->frame_;
    frame.format = AV_SAMPLE_FMT_FLTP;
    frame.sample_rate = kRecordingSampleRate;
    frame.nb_samples = encoder.frame_size;
    if (av_channel_layout_copy(&frame.ch_layout, &encoder.ch_layout) < 0 ||
        av_frame_get_buffer(&frame, 0) < 0) {
        return nullptr;
    }
    return aac;
}

AacTrackFormat AacEncoder::trackFormat() const {
    AacTrackFormat format;
    format.channelCount = encoder_->ch_layout.nb_channels;
    if (encoder_->extradata != nullptr && encoder_->extradata_size > 0) {
        format.audioSpecificConfig.assign(encoder_->extradata,
                                          encoder_->extradata + encoder_->extradata_size);
    } else {
        format.audioSpecificConfig = AacLcAudioSpecificConfig(format.channelCount);
    }
    // A negative padding counts as no priming.
    format.primingSamples = static_cast<uint32_t>(std::max(encoder_->initial_padding, 0));
    format.averageBitrate = static_cast<uint32_t>(kAacBitRate);
    return format;
}

CaptureError AacEncoder::encode(const PcmBlock& block, const Sink& sink) {
    const int channels = encoder_->ch_layout.nb_channels;
    // A block longer than one frame is cut to kFrameSamples; two channels and 2048 interleaved
    // values give 1024 frames.
    const size_t frames =
        std::min(block.interleaved.size() / static_cast<size_t>(channels), kFrameSamples);
    if (frames == 0) {
        return CaptureError::Ok;
    }
    if (av_frame_make_writable(frame_.get()) < 0) {
        return CaptureError::WriteFailed;
    }
    // A short last frame is padded with silence where the encoder wants
    // whole frames; the file's track is cut to the pictures' end anyway.
    const size_t sent = takesShortFrames_ ? frames : kFrameSamples;
    frame_->nb_samples = static_cast<int>(sent);
    for (int channel = 0; channel < channels; ++channel) {
        auto* plane = reinterpret_cast<float*>(frame_->extended_data[channel]);
        for (size_t i = 0; i < frames; ++i) {
            // Dividing by 32768 maps 16-bit samples into [-1, 1): -32768 becomes -1.0 and 32767
            // lands just under 1.0.
            plane[i] = static_cast<float>(block.interleaved[i * channels + channel]) / 32768.0f;
        }
        std::fill(plane + frames, plane + sent, 0.0f);
    }
    // The pts is the block's position on the 48 kHz clock, which matches the encoder's time base
    // set in Open.
    frame_->pts = block.sampleTime48k;
    return send(frame_.get(), sink);
}

CaptureError AacEncoder::drain(const Sink& sink) {
    // A null frame tells the encoder to flush; EncodeInto accepts a second drain without error.
    return send(nullptr, sink);
}

CaptureError AacEncoder::send(const AVFrame* frame, const Sink& sink) {
    return EncodeInto(*encoder_, frame, *packet_, [&sink](AVPacket& packet) {
        // The encoder stamps each packet with its first decoded sample,
        // priming included, on the timeline it was fed.
        return sink(AacSample{
            std::span<const uint8_t>(packet.data, static_cast<size_t>(packet.size)), packet.pts});
    });
}

}  // namespace kestrelia
