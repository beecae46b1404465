#include "linux/encode/h264_encoder.h"

#include <string>

#include "core/capture/video_writer.h"
#include "linux/encode/ffmpeg_encoding.h"

namespace kestrelia {

AvCodecContextPtr OpenH264Encoder(int32_t width, int32_t height, const H264Tuning& tuning) {
    // The lookahead runs on the encoding thread instead of buffering frames
    // for a thread of its own: the same work, fewer pictures held.
    // The deblocking filter smears the sharp edges of text and window borders
    // at this bit rate: without it a sharp, busy pattern at 1080p keeps SSIM
    // 0.985 instead of 0.87 at veryfast, for the same processor time, and
    // the gentle gradients of a test card lose nothing.
    std::string x264Params = "sync-lookahead=0:no-deblock=1";
    if (tuning.lookaheadFrames > 0) {
        x264Params += ":rc-lookahead=" + std::to_string(tuning.lookaheadFrames);
    }
    const auto configure = [&](AVCodecContext& encoder) {
        encoder.width = width;
        encoder.height = height;
        encoder.pix_fmt = AV_PIX_FMT_YUV420P;
        encoder.sample_aspect_ratio = AVRational{1, 1};
        encoder.field_order = AV_FIELD_PROGRESSIVE;
        encoder.time_base = kMediaTimeBase;
        encoder.framerate = AVRational{kNominalFramesPerSecond, 1};

        // One keyframe a second bounds both the fragment length (what a crash
        // can lose) and the seek distance. Scene cuts may add keyframes in
        // between: they only make fragments shorter, and a screen that
        // switches windows looks better for them.
        encoder.gop_size = kNominalFramesPerSecond;
        // B-frames would reorder output, needing composition offsets and an
        // edit list in the finished file; screen content gains little from
        // them.
        encoder.max_b_frames = 0;

        // Average bit rate with a VBV cap: peaks up to 1.5 times the average,
        // smoothed over two seconds, so a burst of motion cannot run away
        // with the budget while the average still holds over the recording.
        encoder.bit_rate = kAverageBitRate;
        encoder.rc_max_rate = kAverageBitRate + kAverageBitRate / 2;
        encoder.rc_buffer_size = 2 * kAverageBitRate;

        encoder.color_primaries = AVCOL_PRI_BT709;
        encoder.color_trc = AVCOL_TRC_BT709;
        encoder.colorspace = AVCOL_SPC_BT709;
        encoder.color_range = AVCOL_RANGE_MPEG;

        encoder.thread_count = tuning.frameThreads;
    };
    return OpenEncoder("libx264", configure,
                       {{"preset", std::string(tuning.x264Preset)}, {"x264-params", x264Params}});
}

}  // namespace kestrelia
