#include "capture/newest_frame.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrelia {
namespace {

// A 4x3 source whose pixel x,y is (blue x, green y, red 9, unused 7), rows
// padded to 5 pixels so that a crop that ignores the stride shows.
struct Source {
    static constexpr int32_t kWidth = 4;
    static constexpr int32_t kHeight = 3;
    static constexpr int32_t kStride = 5 * 4;
    uint8_t bytes[kStride * kHeight] = {};

    Source() {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = bytes + y * kStride + x * 4;
                p[0] = static_cast<uint8_t>(x + 1);
                p[1] = static_cast<uint8_t>(y + 1);
                p[2] = 9;
                p[3] = 7;
            }
        }
    }
    FrameView view() const { return {bytes, kWidth, kHeight, kStride, RowOrder::TopDown}; }
};

// The blue and green bytes of each pixel, row by row: 0,0 is black.
std::vector<std::pair<int, int>> BlueGreen(const std::vector<uint8_t>& pixels) {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        out.emplace_back(pixels[i], pixels[i + 1]);
    }
    return out;
}

struct CropCase {
    const char* name;
    CaptureRegion region;
    std::vector<std::pair<int, int>> expected;
};

TEST(CropFrameTest, KeepsTheRegionAndBlacksOutWhatIsOffTheSource) {
    const Source source;
    const CropCase cases[] = {
        {"inside", {1, 1, 2, 2}, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {"over the top-left corner", {-1, -1, 2, 2}, {{0, 0}, {0, 0}, {0, 0}, {1, 1}}},
        {"over the bottom-right corner", {3, 2, 2, 2}, {{4, 3}, {0, 0}, {0, 0}, {0, 0}}},
        {"wholly off", {10, 10, 2, 1}, {{0, 0}, {0, 0}}},
        {"wider than the source", {-1, 2, 6, 1}, {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {0, 0}}},
        // Edges past the 32-bit limits: right and bottom must not wrap
        // around into the source.
        {"near the largest coordinates", {2147483000, 2147483640, 2, 1}, {{0, 0}, {0, 0}}},
        {"near the smallest coordinates", {-2147483647, -2147483647, 1, 2}, {{0, 0}, {0, 0}}},
        {"right edge one past the largest", {2147483646, 1, 2, 1}, {{0, 0}, {0, 0}}},
    };
    for (const CropCase& c : cases) {
        std::vector<uint8_t> target(static_cast<size_t>(c.region.width) * c.region.height * 4,
                                    0xAB);
        CropFrame(source.view(), PixelOrder::Bgrx, c.region, target.data(), c.region.width * 4);
        EXPECT_EQ(BlueGreen(target), c.expected) << c.name;
    }
}

TEST(CropFrameTest, SwapsRedAndBlueOfAnRgbStream) {
    const Source source;
    std::vector<uint8_t> target(4);
    CropFrame(source.view(), PixelOrder::Rgbx, {2, 1, 1, 1}, target.data(), 4);
    EXPECT_EQ(target, (std::vector<uint8_t>{9, 2, 3, 7}));
}

TEST(NewestFrameTest, EachTakeGetsTheNewestFrameUntilTheStreamEnds) {
    NewestFrame slot;
    std::vector<uint8_t> target;
    EXPECT_EQ(slot.take({0, 0, 2, 2}, target), CaptureError::GrabFailed);

    Source first;
    slot.publish(first.view(), PixelOrder::Bgrx);
    first.bytes[0] = 200;  // the slot keeps a copy, not the producer's buffer
    ASSERT_EQ(slot.take({0, 0, 1, 1}, target), CaptureError::Ok);
    EXPECT_EQ(target[0], 1);

    Source second;
    second.bytes[0] = 50;
    slot.publish(second.view(), PixelOrder::Bgrx);
    for (int i = 0; i < 2; ++i) {  // a still screen repeats its frame
        ASSERT_EQ(slot.take({0, 0, 1, 1}, target), CaptureError::Ok);
        EXPECT_EQ(target[0], 50);
    }

    slot.end();
    EXPECT_EQ(slot.take({0, 0, 1, 1}, target), CaptureError::StreamEnded);
}

TEST(NewestFrameTest, WaitingForTheFirstFrameReturnsItsSizeOrNothingAtTheEnd) {
    NewestFrame slot;
    const Source source;
    std::thread producer([&] { slot.publish(source.view(), PixelOrder::Bgrx); });
    EXPECT_EQ(slot.waitForFirst(60'000), (StreamSize{4, 3}));
    producer.join();

    NewestFrame ending;
    std::thread ender([&] { ending.end(); });
    EXPECT_EQ(ending.waitForFirst(60'000), (StreamSize{}));
    ender.join();

    NewestFrame silent;
    EXPECT_EQ(silent.waitForFirst(1), (StreamSize{}));
}

}  // namespace
}  // namespace kestrelia
