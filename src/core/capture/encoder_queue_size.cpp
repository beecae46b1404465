/*
 * Sizes the encoder queue by dividing a fixed byte budget (four I420 frames at 3840x2160) by one
 * frame's bytes, then clamping to three to eight frames.
 */
#include "core/capture/encoder_queue_size.h"

#include <algorithm>

namespace kestrelia {
namespace {

constexpr int64_t kMostQueuedFrames = 8;
constexpr int64_t kFewestQueuedFrames = 3;
constexpr int64_t kQueueBudgetBytes = 4 * int64_t{3840} * 2160 * 3 / 2;

}  // namespace

int32_t EncoderQueueFramesFor(int32_t width, int32_t height) {
    const int64_t frameBytes =
        std::max<int64_t>(int64_t{std::max(width, 1)} * std::max(height, 1) * 3 / 2, 1);
    return static_cast<int32_t>(
        std::clamp(kQueueBudgetBytes / frameBytes, kFewestQueuedFrames, kMostQueuedFrames));
}

}  // namespace kestrelia
