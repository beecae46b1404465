/*
 * Adapts the AAC encoder transform to the pipeline's sound encoder: encode and drain both let the
 * transform fill frames_, then handOut passes those frames to the sink in order and empties the
 * vector for the next call.
 */
#include "win32/capture/mft_sound_encoder.h"

#include <utility>

namespace kestrelia {

MftSoundEncoder::MftSoundEncoder(std::unique_ptr<MfAacEncoder> encoder)
    : encoder_(std::move(encoder)) {}

CaptureError MftSoundEncoder::encode(const PcmBlock& block, const EncodedSoundSink& sink) {
    return handOut(encoder_->encode(block, frames_), sink);
}

CaptureError MftSoundEncoder::drain(const EncodedSoundSink& sink) {
    return handOut(encoder_->drain(frames_), sink);
}

CaptureError MftSoundEncoder::handOut(HRESULT encoded, const EncodedSoundSink& sink) {
    // Frames that came out before a failure are still the track's.
    CaptureError result = CaptureError::Ok;
    for (const EncodedAacFrame& frame : frames_) {
        result = sink({frame.frame, frame.sampleTime48k});
        if (result != CaptureError::Ok) {
            break;
        }
    }
    // Cleared even when the sink refused one, so no leftover frame reaches a later call.
    frames_.clear();
    // A sink error wins; an encoder failure becomes WriteFailed only once every frame was
    // accepted.
    if (result == CaptureError::Ok && FAILED(encoded)) {
        result = CaptureError::WriteFailed;
    }
    return result;
}

}  // namespace kestrelia
