#include "core/capture/encoder_queue_size.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(EncoderQueueSize, LargerFramesQueueFewerWithinOneBudget) {
    struct Case {
        int32_t width;
        int32_t height;
        int32_t frames;
    };
    const Case cases[] = {
        {1920, 1080, 8},    // a quarter of a second, as measured
        {2560, 1440, 8},    // small frames stop at eight
        {16, 16, 8},        //
        {3840, 2160, 4},    // 50 MB
        {3840, 2162, 3},    // a little over: the budget is never exceeded
        {5120, 2880, 3},    // two would fit the budget; three is the least that flows
        {16384, 16384, 3},  //
        {0, 0, 8},          // nonsense sizes neither divide by zero nor go negative
        {-5, 100, 8},       //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(EncoderQueueFramesFor(c.width, c.height), c.frames);
    }
}

}  // namespace
}  // namespace kestrelia
