#pragma once

#include <cstdint>

namespace kestrelia {

// Times the blocks of a sound input on the recording's clock from when
// each arrives. A block arrives once its last frame is captured, plus a
// delay that the scheduler makes longer now and then but never shorter;
// so the capture time of frame n is taken as the earliest that any block
// so far allows (arrival minus the frames before it, at 48 kHz), which
// jitter cannot pull late. That floor creeps later by kCreepPerMillion of
// the time passed, so that a device clock slower than the system's is
// still followed; a faster one pulls it earlier at once. What is left of
// a device's drift the timeline makes up.
class CaptureClock {
  public:
    // 1000 ppm: ten times the drift of ordinary sound cards.
    static constexpr int64_t kCreepPerMillion = 1000;

    // The capture time of the first of `frames` frames that arrived at
    // arrivedUs, following every frame given before.
    int64_t blockCapturedAtUs(int64_t arrivedUs, int64_t frames);

  private:
    bool started_ = false;
    int64_t framesSoFar_ = 0;
    int64_t originUs_ = 0;  // the floor: when frame 0 was captured
    int64_t lastArrivedUs_ = 0;
};

}  // namespace kestrelia
