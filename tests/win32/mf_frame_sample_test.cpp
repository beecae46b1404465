/*
 * Checks that CreateFrameSample copies a 32-bit picture into a Media Foundation sample in one
 * fixed layout, with the time and duration stamped on it. StorePicture lays out the same 6 by 4
 * picture in either row order, with or without padding after each row. SampleBytes copies the
 * sample's single buffer back out for comparison. Every input layout must produce the bottom-up,
 * unpadded copy, and malformed frames must be refused with no sample.
 */
#include <gtest/gtest.h>

#include <mfapi.h>

#include <cstring>
#include <vector>

#include "capture/mf_frame_sample.h"
#include "capture/video_writer.h"
#include "mf_test_session.h"

namespace kestrelia {
namespace {

using MfFrameSample = test_support::MediaFoundationTest;

constexpr int32_t kWidth = 6;
constexpr int32_t kHeight = 4;
// Padding is filled with this byte, so any gap bytes copied into the sample break the match.
constexpr uint8_t kGapByte = 0xee;

// Four distinct bytes for every pixel of the picture, counted from its top.
uint32_t PicturePixel(int32_t x, int32_t yFromTop) {
    // For example, x 2 on row 1 gives 0x10203000 + 18 = 0x10203012. Because x stays below 16,
    // every one of the 24 pixels differs.
    return 0x10203000u + static_cast<uint32_t>(yFromTop * 16 + x);
}

// The picture stored as rowOrder says, rows strideBytes apart, any bytes
// between them set to kGapByte.
std::vector<uint8_t> StorePicture(RowOrder rowOrder, int32_t strideBytes) {
    std::vector<uint8_t> memory(static_cast<size_t>(strideBytes) * kHeight, kGapByte);
    for (int32_t yFromTop = 0; yFromTop < kHeight; ++yFromTop) {
        // In bottom-up order, the top picture row 0 is stored in memory row 3.
        const int32_t row = rowOrder == RowOrder::TopDown ? yFromTop : kHeight - 1 - yFromTop;
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t pixel = PicturePixel(x, yFromTop);
            // The byte offset is the row times the stride plus 4 per pixel. For example, row 1,
            // stride 32 and x 2 give 32 + 8 = 40.
            std::memcpy(&memory[static_cast<size_t>(row) * strideBytes + x * 4], &pixel, 4);
        }
    }
    return memory;
}

// Exactly one buffer is expected. The copy takes the buffer's current length, and the buffer is
// unlocked before the copy is returned.
std::vector<uint8_t> SampleBytes(IMFSample& sample) {
    DWORD bufferCount = 0;
    EXPECT_EQ(sample.GetBufferCount(&bufferCount), S_OK);
    EXPECT_EQ(bufferCount, 1u);
    ComPtr<IMFMediaBuffer> buffer;
    // An empty result here cannot equal the 96-byte expectation, so a failure shows in the
    // comparison.
    if (sample.GetBufferByIndex(0, &buffer) != S_OK) {
        return {};
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    if (buffer->Lock(&data, nullptr, &length) != S_OK) {
        return {};
    }
    std::vector<uint8_t> bytes(data, data + length);
    buffer->Unlock();
    return bytes;
}

TEST_F(MfFrameSample, HoldsThePictureBottomUpWithoutGapsStampedWithTimeAndDuration) {
    struct Case {
        const char* what;
        RowOrder rowOrder;
        int32_t strideBytes;
    };
    const Case cases[] = {
        {"bottom-up, as the grabber delivers", RowOrder::BottomUp, kWidth * 4},
        {"top-down", RowOrder::TopDown, kWidth * 4},
        {"bottom-up with a gap after each row", RowOrder::BottomUp, kWidth * 4 + 8},
        {"top-down with a gap after each row", RowOrder::TopDown, kWidth * 4 + 8},
    };
    // The reference is always bottom-up with a 24-byte stride, which is 96 bytes with no gap
    // bytes.
    const std::vector<uint8_t> expected = StorePicture(RowOrder::BottomUp, kWidth * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> memory = StorePicture(c.rowOrder, c.strideBytes);
        const FrameView frame{memory.data(), kWidth, kHeight, c.strideBytes, c.rowOrder};
        ComPtr<IMFSample> sample;
        // The timestamp passed in must come back unchanged, and the duration is always
        // kSampleDuration100ns.
        ASSERT_EQ(CreateFrameSample(frame, 123'456'789'012, sample), S_OK);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(SampleBytes(*sample.Get()), expected);
        LONGLONG time = 0;
        LONGLONG duration = 0;
        ASSERT_EQ(sample->GetSampleTime(&time), S_OK);
        ASSERT_EQ(sample->GetSampleDuration(&duration), S_OK);
        EXPECT_EQ(time, 123'456'789'012);
        EXPECT_EQ(duration, kSampleDuration100ns);
    }
}

TEST_F(MfFrameSample, RefusesFramesItCannotRead) {
    const std::vector<uint8_t> memory = StorePicture(RowOrder::BottomUp, kWidth * 4);
    // In order, the refused frames have no memory, zero width, zero height and a stride of 23,
    // which is one byte short of the 24 that 6 pixels need.
    const FrameView frames[] = {
        {nullptr, kWidth, kHeight, kWidth * 4, RowOrder::BottomUp},
        {memory.data(), 0, kHeight, kWidth * 4, RowOrder::BottomUp},
        {memory.data(), kWidth, 0, kWidth * 4, RowOrder::BottomUp},
        {memory.data(), kWidth, kHeight, kWidth * 4 - 1, RowOrder::BottomUp},
        // 4 GiB exactly, which a 32-bit count wraps to 0, and more: refused
        // before a pixel is read, so the small memory is enough.
        {memory.data(), 32'768, 32'768, 32'768 * 4, RowOrder::BottomUp},
        {memory.data(), 40'000, 30'000, 40'000 * 4, RowOrder::BottomUp},
    };
    for (const FrameView& frame : frames) {
        ComPtr<IMFSample> sample;
        // A refused frame must also leave the out-pointer null, so callers cannot keep a partial
        // sample.
        EXPECT_EQ(CreateFrameSample(frame, 0, sample), E_INVALIDARG);
        EXPECT_EQ(sample, nullptr);
    }
}

}  // namespace
}  // namespace kestrelia
