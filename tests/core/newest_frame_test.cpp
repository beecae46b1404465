/*
 * Checks three parts of frame capture. CropFrame copies a region of a source view into a target at
 * a given stride, blacking out pixels that fall off the source and swapping red and blue for an
 * Rgbx stream. RegionInPlace returns a view into the source's own bytes only when the region lies
 * wholly on it. NewestFrame holds the one frame a producer lends: lend returns the token of the
 * frame it replaces, acquire hands the consumer the producer's buffer until release, withdraw
 * clears the slot only for the current token, take crops the newest frame, and end turns later
 * calls into StreamEnded.
 */
#include "core/capture/newest_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace kestrelia {
namespace {

// A 4x3 source whose pixel x,y is (blue x, green y, red 9, unused 7), rows
// padded to 5 pixels so that a crop that ignores the stride shows.
struct Source {
    static constexpr int32_t kWidth = 4;
    static constexpr int32_t kHeight = 3;
    // The fifth 4-byte pixel of each row stays zero, so a crop that steps rows by width instead of
    // stride picks up zeros or the next row's pixels.
    static constexpr int32_t kStride = 5 * 4;
    uint8_t bytes[kStride * kHeight] = {};

    Source() {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = bytes + y * kStride + x * 4;
                // Blue and green are x + 1 and y + 1, so pixel 0,0 reads 1,1 and a 0,0 in the
                // target can only mean blacked out.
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
    // One pair per 4-byte pixel: its first byte (blue) and its second (green).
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

// Regions are x, y, width, height: "inside" starts at pixel 1,1, whose bytes are 2,2; "over the
// top-left corner" keeps only source pixel 0,0 as its fourth pixel.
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
        // The target starts as 0xAB, so a pixel CropFrame leaves unwritten shows as 171 instead of
        // passing as black.
        std::vector<uint8_t> target(static_cast<size_t>(c.region.width) * c.region.height * 4,
                                    0xAB);
        CropFrame(source.view(), PixelOrder::Bgrx, c.region, target.data(), c.region.width * 4);
        EXPECT_EQ(BlueGreen(target), c.expected) << c.name;
    }
}

TEST(CropFrameTest, SwapsRedAndBlueOfAnRgbStream) {
    const Source source;
    std::vector<uint8_t> target(4);
    // Pixel 2,1 holds 3, 2, 9, 7 in the source; for an Rgbx stream its first and third bytes swap,
    // giving 9, 2, 3, 7.
    CropFrame(source.view(), PixelOrder::Rgbx, {2, 1, 1, 1}, target.data(), 4);
    EXPECT_EQ(target, (std::vector<uint8_t>{9, 2, 3, 7}));
}

// Views in place only what lies wholly on the source, rows at the source's
// stride; an edge one pixel over must copy instead.
TEST(RegionInPlaceTest, ViewsTheRegionInTheSourceOnlyWhenItLiesWhollyOnIt) {
    const Source source;
    struct Case {
        const char* name;
        CaptureRegion region;
        bool inPlace;
    };
    const Case cases[] = {
        {"the whole source", {0, 0, 4, 3}, true},
        {"inside", {1, 1, 2, 2}, true},
        {"touching the bottom-right corner", {2, 1, 2, 2}, true},
        {"one over the right edge", {3, 0, 2, 1}, false},
        {"one over the bottom edge", {0, 2, 1, 2}, false},
        {"one over the left edge", {-1, 0, 2, 1}, false},
        {"one over the top edge", {0, -1, 1, 2}, false},
        {"right edge past the 32-bit limit", {2147483646, 0, 2, 1}, false},
    };
    for (const Case& c : cases) {
        // A region touching the source's edge from inside still counts as wholly on it; one pixel
        // over, or an edge whose sum passes the 32-bit limit, gets no view.
        const std::optional<FrameView> view = RegionInPlace(source.view(), c.region);
        ASSERT_EQ(view.has_value(), c.inPlace) << c.name;
        if (!view) {
            continue;
        }
        EXPECT_EQ(view->width, c.region.width) << c.name;
        EXPECT_EQ(view->height, c.region.height) << c.name;
        std::vector<uint8_t> copied(static_cast<size_t>(c.region.width) * c.region.height * 4);
        // Cropping the whole view must give the same bytes as cropping the region straight from
        // the source, which checks the view's start and its stride.
        CropFrame(*view, PixelOrder::Bgrx, {0, 0, c.region.width, c.region.height}, copied.data(),
                  c.region.width * 4);
        std::vector<uint8_t> cropped(copied.size());
        CropFrame(source.view(), PixelOrder::Bgrx, c.region, cropped.data(), c.region.width * 4);
        EXPECT_EQ(copied, cropped) << c.name;
    }
}

TEST(NewestFrameTest, EachUseGetsTheNewestLentFrameUntilTheStreamEnds) {
    NewestFrame slot;
    std::vector<uint8_t> target;
    FrameView frame;
    PixelOrder order = PixelOrder::Bgrx;
    // An empty slot fails both ways of getting a frame with GrabFailed, not StreamEnded.
    EXPECT_EQ(slot.take({0, 0, 2, 2}, target), CaptureError::GrabFailed);
    EXPECT_EQ(slot.acquire(frame, order), CaptureError::GrabFailed);

    Source first;
    // The first lend replaces nothing, so it gives back no token.
    EXPECT_EQ(slot.lend(first.view(), PixelOrder::Bgrx, &first), nullptr);
    ASSERT_EQ(slot.acquire(frame, order), CaptureError::Ok);
    EXPECT_EQ(frame.pixels, first.bytes);  // the producer's buffer, not a copy
    slot.release();

    Source second;
    second.bytes[0] = 50;
    // Lending a second frame gives back the first one's token, so its producer may reuse that
    // buffer.
    EXPECT_EQ(slot.lend(second.view(), PixelOrder::Rgbx, &second), &first);
    for (int i = 0; i < 2; ++i) {  // a still screen repeats its frame
        // Second's pixel 0 is 50, 1, 9, 7; taking it twice shows that take copies without using
        // the frame up.
        ASSERT_EQ(slot.take({0, 0, 1, 1}, target), CaptureError::Ok);
        EXPECT_EQ(target, (std::vector<uint8_t>{9, 1, 50, 7})) << "red and blue swapped";
    }

    // Withdrawing a token that is no longer current leaves the slot holding second.
    slot.withdraw(&first);  // no longer the slot's: nothing changes
    ASSERT_EQ(slot.acquire(frame, order), CaptureError::Ok);
    EXPECT_EQ(frame.pixels, second.bytes);
    EXPECT_EQ(order, PixelOrder::Rgbx);
    slot.release();
    slot.withdraw(&second);
    // Withdrawing the current frame empties the slot, so take fails as before any lend.
    EXPECT_EQ(slot.take({0, 0, 1, 1}, target), CaptureError::GrabFailed);

    EXPECT_EQ(slot.lend(first.view(), PixelOrder::Bgrx, &first), nullptr);
    // Ending the stream overrides the frame still lent: both take and acquire report StreamEnded.
    slot.end();
    EXPECT_EQ(slot.take({0, 0, 1, 1}, target), CaptureError::StreamEnded);
    EXPECT_EQ(slot.acquire(frame, order), CaptureError::StreamEnded);
}

// A producer that replaces or withdraws the frame in use gets it back only
// once the consumer is done with it.
TEST(NewestFrameTest, AFrameInUseIsGivenBackOnlyAfterItsRelease) {
    for (const bool withdrawing : {false, true}) {
        NewestFrame slot;
        Source first;
        Source second;
        slot.lend(first.view(), PixelOrder::Bgrx, &first);
        FrameView frame;
        PixelOrder order = PixelOrder::Bgrx;
        ASSERT_EQ(slot.acquire(frame, order), CaptureError::Ok);

        std::atomic<int> step{0};
        std::atomic<int> givenBackAt{0};
        // The producer sets step to 1 before calling lend or withdraw and records step only after
        // the call returns.
        std::thread producer([&] {
            step = 1;
            if (withdrawing) {
                slot.withdraw(&first);
            } else {
                EXPECT_EQ(slot.lend(second.view(), PixelOrder::Bgrx, &second), &first);
            }
            givenBackAt = ++step;
        });
        while (step.load() == 0) {
            std::this_thread::yield();
        }
        // Still the consumer's: a producer that did not wait would mostly
        // be through by now.
        std::this_thread::yield();
        EXPECT_EQ(frame.pixels, first.bytes);
        // The consumer raises step to 2 before releasing; a lend or withdraw that waited for the
        // release raises it to 3 afterwards, while one that returned early would record 2 and
        // leave the consumer at 3.
        const int releasedAt = ++step;
        slot.release();
        producer.join();
        EXPECT_GT(givenBackAt.load(), releasedAt) << (withdrawing ? "withdraw" : "lend");
    }
}

TEST(NewestFrameTest, WaitingForTheFirstFrameReturnsItsSizeOrNothingAtTheEnd) {
    NewestFrame slot;
    const Source source;
    std::thread producer([&] { slot.lend(source.view(), PixelOrder::Bgrx, &source); });
    // The size comes from the first lent view, 4 by 3 here.
    EXPECT_EQ(slot.waitForFirst(60'000), (StreamSize{4, 3}));
    producer.join();

    NewestFrame ending;
    std::thread ender([&] { ending.end(); });
    // Ending before any frame is lent wakes the waiter with an empty size.
    EXPECT_EQ(ending.waitForFirst(60'000), (StreamSize{}));
    ender.join();

    NewestFrame silent;
    // With no producer the short wait runs out and also returns an empty size.
    EXPECT_EQ(silent.waitForFirst(1), (StreamSize{}));
}

}  // namespace
}  // namespace kestrelia
