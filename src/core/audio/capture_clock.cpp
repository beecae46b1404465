/*
 * Estimates each sound block's capture time from its arrival by keeping a floor for when frame 0
 * was captured. Blocks must be given in arrival order, since the count of frames before each one
 * builds up across calls.
 */
#include "core/audio/capture_clock.h"

#include <algorithm>

#include "core/audio/audio_timeline.h"

namespace kestrelia {

namespace {

int64_t UsOfFrames(int64_t frames) {
    return frames * 1'000'000 / kRecordingSampleRate;
}

}  // namespace

int64_t CaptureClock::blockCapturedAtUs(int64_t arrivedUs, int64_t frames) {
    const int64_t framesAfter = framesSoFar_ + std::max<int64_t>(frames, 0);
    // Where this block puts frame 0: its end was captured as it arrived.
    const int64_t seenOriginUs = arrivedUs - UsOfFrames(framesAfter);
    if (!started_) {
        started_ = true;
        originUs_ = seenOriginUs;
    } else {
        const int64_t creepUs =
            std::max<int64_t>(arrivedUs - lastArrivedUs_, 0) * kCreepPerMillion / 1'000'000;
        // e.g. 10000 µs since the last arrival lets the floor creep 10 µs later, unless this block
        // shows an earlier origin.
        originUs_ = std::min(originUs_ + creepUs, seenOriginUs);
    }
    lastArrivedUs_ = arrivedUs;
    const int64_t firstUs = originUs_ + UsOfFrames(framesSoFar_);
    framesSoFar_ = framesAfter;
    return firstUs;
}

}  // namespace kestrelia
