#include "capture/encoder_queue_size.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(EncoderQueueSize, LargerFramesQueueFewerWithinTheSameMemory) {
    struct Case {
        int32_t width;
        int32_t height;
        int32_t frames;
    };
    const Case cases[] = {
        {1920, 1080, 8},    // a quarter of a second, as measured
        {1280, 720, 8},     // small frames stop at eight
        {16, 16, 8},        //
        {1920, 1088, 7},    // a little over 1080p: the budget is never exceeded
        {2560, 1440, 4},    //
        {3840, 2160, 3},    // two would fit the budget; three is the least that flows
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
