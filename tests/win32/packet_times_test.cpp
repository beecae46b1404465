#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "win32/audio/packet_times.h"

namespace kestrelia {
namespace {

constexpr int64_t kPacketFrames = 480;  // 10 ms
constexpr int64_t kPacketUs = 10'000;

// Reports of 10 ms packets, each late by its entry in lateUs (cycled),
// whose true times run at ratePerMillion parts per million off the clock,
// with a hole of holeUs before packet holeAt.
struct Stream {
    std::vector<int64_t> lateUs;
    int64_t ratePerMillion = 0;
    int holeAt = -1;
    int64_t holeUs = 0;
};

struct Placed {
    int64_t worstErrorUs = 0;  // against the true time
    int64_t lastErrorUs = 0;
};

Placed PlaceStream(const Stream& stream, int packets) {
    PacketTimes times;
    Placed placed;
    int64_t trueUs = 1'000'000;
    for (int index = 0; index < packets; ++index) {
        if (index == stream.holeAt) {
            trueUs += stream.holeUs;
        }
        const int64_t reported = trueUs + stream.lateUs[index % stream.lateUs.size()];
        const int64_t error = times.place(reported, kPacketFrames) - trueUs;
        placed.lastErrorUs = error;
        if (index > 0) {  // the first can only be taken as reported
            placed.worstErrorUs = std::max(placed.worstErrorUs, std::abs(error));
        }
        trueUs += kPacketUs + kPacketUs * stream.ratePerMillion / 1'000'000;
    }
    return placed;
}

TEST(PacketTimes, PlacesPacketsOnTheirTrueTimesThroughLateReports) {
    struct Case {
        const char* what;
        Stream stream;
        int64_t toleranceUs;
    };
    const Case cases[] = {
        {"on time", {{0}}, 0},
        {"handed over up to 40 ms late, as under load",
         {{0, 35'000, 2'000, 40'000, 500, 0, 12'000}},
         3'000},
        {"always 5 ms late: the first report sets the place", {{5'000}}, 5'000},
        {"a device clock 0.1 % slow over a minute", {{0, 3'000, 1'000}, 1'000}, 4'000},
        {"a device clock 0.1 % fast over a minute", {{0, 3'000, 1'000}, -1'000}, 4'000},
        {"half a second lost", {{0, 20'000}, 0, 300, 500'000}, 2'000},
    };
    for (const Case& test : cases) {
        const Placed placed = PlaceStream(test.stream, 6'000);
        EXPECT_LE(placed.worstErrorUs, test.toleranceUs) << test.what;
    }
}

TEST(PacketTimes, StartsAfreshWhenTheEndpointSaysTheStreamBroke) {
    PacketTimes times;
    EXPECT_EQ(times.place(1'000'000, kPacketFrames), 1'000'000);
    EXPECT_EQ(times.place(1'010'000, kPacketFrames), 1'010'000);
    times.restart();
    // Late by less than a gap, yet taken as it is.
    EXPECT_EQ(times.place(1'050'000, kPacketFrames), 1'050'000);
}

}  // namespace
}  // namespace kestrelia
