#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrelia {

// The NAL unit types the MP4 writer treats apart from the picture data.
enum class H264NalType : uint8_t {
    Sps = 7,
    Pps = 8,
    AccessUnitDelimiter = 9,
};

// The NAL units of an Annex B byte stream (each after a 00 00 01 or
// 00 00 00 01 start code), without their start codes. Bytes before the
// first start code and empty units are left out.
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> stream);

inline uint8_t NalUnitType(std::span<const uint8_t> nal) {
    return nal.empty() ? 0 : nal[0] & 0x1F;
}

// The first sequence and picture parameter sets, which MP4 keeps in the
// sample description.
struct H264ParameterSets {
    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;
};

// The parameter sets in stream; nothing unless both are there and the SPS
// is long enough to name its profile and level.
std::optional<H264ParameterSets> FindParameterSets(std::span<const uint8_t> stream);

// The avcC box's payload (AVCDecoderConfigurationRecord) for 8-bit 4:2:0
// video with 4-byte lengths.
std::vector<uint8_t> AvcDecoderConfiguration(const H264ParameterSets& sets);

// An access unit as MP4 stores it: each NAL unit after its 4-byte length.
// Delimiters and the parameter sets already in the sample description are
// dropped; other parameter sets stay in band. Appends to sample.
void AppendLengthPrefixed(std::span<const uint8_t> accessUnit, const H264ParameterSets& described,
                          std::vector<uint8_t>& sample);

}  // namespace kestrelia
