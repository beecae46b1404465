#pragma once

#include <cstdint>
#include <optional>

namespace kestrelia {

// The capture times of a stream of packets, steadied. An endpoint's
// reported time can only be late, never early: Wine reports when it hands
// a packet over, a loaded machine hands it over later still. A packet
// that follows its predecessor without a gap is placed right after it;
// the reports steer that only where they show the stream to be earlier
// (always believed), a little later on average (the device's clock running
// slow, followed gently), or far later (sound lost on the way).
class PacketTimes {
  public:
    // A report this far behind the place a packet would follow on is taken
    // as sound lost before it, not as lateness.
    static constexpr int64_t kGapUs = 100'000;

    // The time of a packet of frameCount 48 kHz frames reported at
    // reportedUs.
    int64_t place(int64_t reportedUs, int64_t frameCount);
    // The next packet does not follow on (the endpoint said so).
    void restart() { anchorUs_.reset(); }

  private:
    std::optional<int64_t> anchorUs_;  // the time of the first frame counted
    int64_t framesSinceAnchor_ = 0;
};

}  // namespace kestrelia
