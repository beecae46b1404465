#include "core/mp4/h264_annex_b.h"

#include <algorithm>

namespace kestrelia {
namespace {

// Where the next start code (00 00 01) begins at or after from, or the end.
size_t FindStartCode(std::span<const uint8_t> stream, size_t from) {
    for (size_t i = from; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            return i;
        }
    }
    return stream.size();
}

bool SameBytes(std::span<const uint8_t> a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> stream) {
    std::vector<std::span<const uint8_t>> units;
    size_t start = FindStartCode(stream, 0);
    while (start < stream.size()) {
        const size_t begin = start + 3;
        const size_t next = FindStartCode(stream, begin);
        size_t end = next;
        // Zero bytes before a start code belong to it (the four-byte form,
        // or trailing padding), not to the unit.
        while (end > begin && stream[end - 1] == 0) {
            --end;
        }
        if (end > begin) {
            units.push_back(stream.subspan(begin, end - begin));
        }
        start = next;
    }
    return units;
}

std::optional<H264ParameterSets> FindParameterSets(std::span<const uint8_t> stream) {
    H264ParameterSets sets;
    for (const auto unit : SplitAnnexB(stream)) {
        const uint8_t type = NalUnitType(unit);
        if (type == static_cast<uint8_t>(H264NalType::Sps) && sets.sps.empty()) {
            sets.sps.assign(unit.begin(), unit.end());
        } else if (type == static_cast<uint8_t>(H264NalType::Pps) && sets.pps.empty()) {
            sets.pps.assign(unit.begin(), unit.end());
        }
    }
    // The SPS names profile, constraints and level in its first four bytes;
    // avcC's length fields are 16 bits.
    if (sets.sps.size() < 4 || sets.pps.empty() || sets.sps.size() > 0xFFFF ||
        sets.pps.size() > 0xFFFF) {
        return std::nullopt;
    }
    return sets;
}

std::vector<uint8_t> AvcDecoderConfiguration(const H264ParameterSets& sets) {
    std::vector<uint8_t> record;
    record.push_back(1);            // configurationVersion
    record.push_back(sets.sps[1]);  // profile
    record.push_back(sets.sps[2]);  // constraint flags
    record.push_back(sets.sps[3]);  // level
    record.push_back(0xFF);         // 4-byte lengths
    record.push_back(0xE1);         // one SPS
    record.push_back(static_cast<uint8_t>(sets.sps.size() >> 8));
    record.push_back(static_cast<uint8_t>(sets.sps.size()));
    record.insert(record.end(), sets.sps.begin(), sets.sps.end());
    record.push_back(1);  // one PPS
    record.push_back(static_cast<uint8_t>(sets.pps.size() >> 8));
    record.push_back(static_cast<uint8_t>(sets.pps.size()));
    record.insert(record.end(), sets.pps.begin(), sets.pps.end());
    // The High profiles carry the chroma format and bit depths: 4:2:0, 8 bits.
    const uint8_t profile = sets.sps[1];
    if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        record.push_back(0xFC | 1);
        record.push_back(0xF8);
        record.push_back(0xF8);
        record.push_back(0);  // no SPS extensions
    }
    return record;
}

void AppendLengthPrefixed(std::span<const uint8_t> accessUnit, const H264ParameterSets& described,
                          std::vector<uint8_t>& sample) {
    for (const auto unit : SplitAnnexB(accessUnit)) {
        const uint8_t type = NalUnitType(unit);
        if (type == static_cast<uint8_t>(H264NalType::AccessUnitDelimiter) ||
            (type == static_cast<uint8_t>(H264NalType::Sps) && SameBytes(unit, described.sps)) ||
            (type == static_cast<uint8_t>(H264NalType::Pps) && SameBytes(unit, described.pps))) {
            continue;
        }
        const auto size = static_cast<uint32_t>(unit.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            sample.push_back(static_cast<uint8_t>(size >> shift));
        }
        sample.insert(sample.end(), unit.begin(), unit.end());
    }
}

}  // namespace kestrelia
