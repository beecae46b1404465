/*
 * Wraps one WasapiCapture whose thread streams from Open on, while GatedSink drops its packets
 * until start hands it a timeline, and again once stop has closed it. A failure reported before
 * start is kept and passed on when the timeline opens; the sink's mutex orders these calls between
 * the capture thread and the owner.
 */
#include "win32/audio/wasapi_audio_input.h"

namespace kestrelia {

std::unique_ptr<WasapiAudioInput> WasapiAudioInput::Open(const std::u16string& endpointId,
                                                         AudioCaptureOpened& opened) {
    std::unique_ptr<WasapiAudioInput> input(new WasapiAudioInput());
    // On any error capture_ stays empty and the input is destroyed here, its destructor's stop
    // then finding no capture to stop.
    opened = WasapiCapture::Open(endpointId, input->clock_, input->capture_);
    if (opened.error != AudioCaptureError::Ok || !input->capture_) {
        return nullptr;
    }
    input->capture_->start(input->sink_);
    return input;
}

WasapiAudioInput::~WasapiAudioInput() {
    stop();
}

bool WasapiAudioInput::start(SharedAudioTimeline& timeline) {
    if (started_) {
        return false;  // once only: each recording opens its own input
    }
    started_ = true;
    sink_.open(timeline);
    return true;
}

void WasapiAudioInput::stop() {
    // Joins the capture thread, which first delivers what the endpoint holds.
    if (capture_) {
        capture_->stop();
    }
    // Closed only after the join, so that the packets delivered on stop still reach the timeline.
    sink_.close();
}

void WasapiAudioInput::GatedSink::open(SharedAudioTimeline& timeline) {
    const std::lock_guard lock(mutex_);
    timeline_ = &timeline;
    // An endpoint that failed before the recording began gives it no sound.
    if (failedBefore_) {
        timeline.inputFailed(failedAtUs_);
    }
}

void WasapiAudioInput::GatedSink::close() {
    const std::lock_guard lock(mutex_);
    timeline_ = nullptr;
}

void WasapiAudioInput::GatedSink::capture(std::span<const int16_t> interleaved,
                                          int64_t captureTimeUs) {
    const std::lock_guard lock(mutex_);
    if (timeline_ != nullptr) {
        timeline_->capture(interleaved, captureTimeUs);
    }
}

void WasapiAudioInput::GatedSink::inputFailed(int64_t atUs) {
    const std::lock_guard lock(mutex_);
    if (timeline_ != nullptr) {
        timeline_->inputFailed(atUs);
    } else {
        // Kept for open to pass on to the timeline.
        failedBefore_ = true;
        failedAtUs_ = atUs;
    }
}

}  // namespace kestrelia
