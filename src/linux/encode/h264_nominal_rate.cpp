/*
 * Wraps FFmpeg's h264_metadata bitstream filter: open sets it up from the encoder's parameters and
 * time base, and rewrite then passes each packet through it in place.
 */
#include "linux/encode/h264_nominal_rate.h"

#include "core/capture/video_writer.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace kestrelia {

bool H264NominalRate::open(const AVCodecContext& encoder) {
    const AVBitStreamFilter* metadata = av_bsf_get_by_name("h264_metadata");
    AVBSFContext* raw = nullptr;
    if (metadata == nullptr || av_bsf_alloc(metadata, &raw) < 0) {
        return false;
    }
    AvBsfContextPtr filter(raw);
    if (avcodec_parameters_from_context(filter->par_in, &encoder) < 0) {
        return false;
    }
    filter->time_base_in = encoder.time_base;
    // H.264 counts field ticks: two per frame.
    const AVRational tickRate{2 * kNominalFramesPerSecond, 1};
    // The tick rate is twice the nominal frame rate, and a fixed_frame_rate_flag of 0 states that
    // rate without promising every frame keeps it.
    if (av_opt_set_q(filter->priv_data, "tick_rate", tickRate, 0) < 0 ||
        av_opt_set_int(filter->priv_data, "fixed_frame_rate_flag", 0, 0) < 0 ||
        av_bsf_init(filter.get()) < 0) {
        return false;
    }
    filter_ = std::move(filter);
    return true;
}

int H264NominalRate::rewrite(AVPacket& packet) {
    const int sent = av_bsf_send_packet(filter_.get(), &packet);
    if (sent < 0) {
        // av_bsf_send_packet takes the packet's reference only on success, so dropping it here
        // leaves packet blank on failure as well.
        av_packet_unref(&packet);
        return sent;
    }
    return av_bsf_receive_packet(filter_.get(), &packet);
}

}  // namespace kestrelia
