#include "win32/audio/packet_times.h"

#include "core/audio/audio_timeline.h"

namespace kestrelia {
namespace {

// A slow device clock is followed by this share of each packet's lateness:
// a jittery late report moves the times by little, and a steady one is
// caught up with in a few dozen packets.
constexpr int64_t kFollowShare = 32;

}  // namespace

int64_t PacketTimes::place(int64_t reportedUs, int64_t frameCount) {
    const auto followOnUs = [&] {
        return *anchorUs_ + framesSinceAnchor_ * 1'000'000 / kRecordingSampleRate;
    };
    if (anchorUs_) {
        const int64_t lateUs = reportedUs - followOnUs();
        if (lateUs < 0 || lateUs > kGapUs) {
            anchorUs_.reset();
        } else {
            *anchorUs_ += lateUs / kFollowShare;
        }
    }
    if (!anchorUs_) {
        anchorUs_ = reportedUs;
        framesSinceAnchor_ = 0;
    }
    const int64_t placedUs = followOnUs();
    framesSinceAnchor_ += frameCount;
    return placedUs;
}

}  // namespace kestrelia
