#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace kestrelia::test_support {

// The payload of the box reached by following types down from the top of
// bytes, e.g. {"moov", "trak", "mdia", "minf", "stbl", "stsz"}; empty when
// there is no such box.
std::span<const uint8_t> FindMp4Path(std::span<const uint8_t> bytes,
                                     std::initializer_list<const char*> types);

// The 32-bit fields of a full box's payload after version and flags.
std::vector<uint32_t> Mp4Fields(std::span<const uint8_t> fullBoxPayload);

// Where each sample of a finished track lies, from its stsz, stsc and stco or co64.
struct IndexedSample {
    uint64_t offset = 0;
    uint32_t size = 0;
};
std::vector<IndexedSample> IndexedSamples(std::span<const uint8_t> file);

// One value per sample, expanded from stts.
std::vector<uint32_t> SampleDeltas(std::span<const uint8_t> file);

// The payload of the moov's trak number track (from 0); empty when there is
// none. The functions above read the first one.
std::span<const uint8_t> TrakPayload(std::span<const uint8_t> file, size_t track);

// The same as above for any trak's payload.
std::vector<IndexedSample> TrackIndexedSamples(std::span<const uint8_t> trak);
std::vector<uint32_t> TrackSampleDeltas(std::span<const uint8_t> trak);

}  // namespace kestrelia::test_support
