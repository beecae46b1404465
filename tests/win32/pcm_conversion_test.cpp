/*
 * Tests AppendPcm16, which turns an endpoint's raw sample bytes into 16-bit samples appended to an
 * existing vector. Float input is scaled, rounded and clipped, and each frame keeps only its first
 * outputChannels channels. Int16 input is also copied when it does not start on an even address. A
 * request for more output channels than the source has appends nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "win32/audio/pcm_conversion.h"

namespace kestrelia {
namespace {

// Lays the floats out as raw bytes, the form in which AppendPcm16 reads them.
std::vector<uint8_t> BytesOf(const std::vector<float>& samples) {
    std::vector<uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

TEST(AppendPcm16, ConvertsFloatsWithClippingAndKeepsTheFrontPair) {
    struct Case {
        const char* what;
        std::vector<float> source;
        int32_t sourceChannels;
        int32_t outputChannels;
        std::vector<int16_t> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scaling is by 32767 both ways, so -1.0 gives -32767; 0.5 gives 16383.5, which rounds to
    // 16384, and 0.1 gives 3276.7, which rounds to 3277. NaN comes out as 0.
    const Case cases[] = {
        {"full scale both ways", {1.0F, -1.0F, 0.5F, 0.0F}, 1, 1, {32767, -32767, 16384, 0}},
        {"beyond full scale clips", {1.5F, -7.0F, 1e30F, nan}, 1, 1, {32767, -32767, 32767, 0}},
        {"5.1 keeps front left and right",
         {0.1F, 0.2F, 0.9F, 0.9F, 0.9F, 0.9F, -0.1F, -0.2F, 0.9F, 0.9F, 0.9F, 0.9F},
         6,
         2,
         {3277, 6553, -3277, -6553}},
        {"stereo to mono keeps the left", {0.25F, -0.25F, 0.5F, -0.5F}, 2, 1, {8192, 16384}},
    };
    for (const Case& test : cases) {
        const std::vector<uint8_t> bytes = BytesOf(test.source);
        std::vector<int16_t> out = {42};  // appended to, not replaced
        // The frame count is the sample count over the source channels: 12 samples of 5.1 make 2
        // frames.
        AppendPcm16(bytes.data(), test.source.size() / test.sourceChannels, PcmSampleKind::Float32,
                    test.sourceChannels, test.outputChannels, out);
        std::vector<int16_t> expected = {42};
        expected.insert(expected.end(), test.expected.begin(), test.expected.end());
        EXPECT_EQ(out, expected) << test.what;
    }
}

TEST(AppendPcm16, CopiesUnalignedInt16FramesAndRefusesMoreChannelsThanThereAre) {
    // One byte in, as an endpoint's buffer may begin anywhere.
    const int16_t samples[] = {-32768, 32767, 5, -5};
    std::vector<uint8_t> bytes(1 + sizeof(samples));
    std::memcpy(bytes.data() + 1, samples, sizeof(samples));
    std::vector<int16_t> out;
    AppendPcm16(bytes.data() + 1, 2, PcmSampleKind::Int16, 2, 2, out);
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 32767, 5, -5}));

    out.clear();
    // Two output channels from a one-channel source are refused.
    AppendPcm16(bytes.data() + 1, 2, PcmSampleKind::Int16, 1, 2, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kestrelia
