/*
 * Checks that H264TuningFor picks the x264 preset from the pixels each processor has to encode,
 * and sets frame threads and lookahead with it. Each case builds one tuning for a size and a
 * processor count, then compares all three fields. The trace line names the case, so a failure
 * reads like "1920x1080 on 2".
 */
#include "core/capture/h264_tuning.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(H264Tuning, PresetFollowsThePixelsEachProcessorEncodes) {
    struct Case {
        int32_t width;
        int32_t height;
        uint32_t processors;
        std::string_view preset;
        int32_t frameThreads;
        int32_t lookaheadFrames;
    };
    // 1920x1080 on 2 processors and 3840x2160 on 8 both come to 1,036,800 pixels each and get
    // veryfast. 3840x2160 on 2 is four times that share and drops to ultrafast. 7680x4320 counts
    // as 16 processors, which gives 2,073,600 each and superfast.
    const Case cases[] = {
        {1920, 1080, 2, "veryfast", 2, 5},
        {2560, 1440, 2, "superfast", 2, 0},
        {3840, 2160, 2, "ultrafast", 2, 0},
        {3840, 2160, 8, "veryfast", 8, 5},  // the same pixels spread wider
        {1920, 1080, 1, "superfast", 1, 0},
        {1920, 1080, 0, "superfast", 1, 0},    // unknown count: assume one
        {7680, 4320, 64, "superfast", 16, 0},  // threads, and the rule, stop at sixteen
        {16, 16, 2, "veryfast", 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.processors);
        const H264Tuning tuning = H264TuningFor(c.width, c.height, c.processors);
        EXPECT_EQ(tuning.x264Preset, c.preset);
        EXPECT_EQ(tuning.frameThreads, c.frameThreads);
        EXPECT_EQ(tuning.lookaheadFrames, c.lookaheadFrames);
    }
}

}  // namespace
}  // namespace kestrelia
