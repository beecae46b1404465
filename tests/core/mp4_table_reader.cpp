/*
 * Reads a finished file's sample index back for tests. FindMp4Path walks a path of box types down
 * from the top level, Mp4Fields turns a full box into its 32-bit fields, and TrakPayload picks a
 * moov's trak by position. TrackIndexedSamples combines stsz, stsc and the chunk offsets into an
 * offset and size for each sample, and TrackSampleDeltas expands the run-length stts into one
 * duration per sample.
 */
#include "mp4_table_reader.h"

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"

namespace kestrelia::test_support {

std::span<const uint8_t> FindMp4Path(std::span<const uint8_t> bytes,
                                     std::initializer_list<const char*> types) {
    for (const char* type : types) {
        // Each step splits the current payload again, so a damaged box or a missing type anywhere
        // along the path gives an empty span.
        const auto boxes = SplitMp4Boxes(bytes);
        const Mp4Box* box = boxes ? FindMp4Box(*boxes, Mp4Type(type)) : nullptr;
        if (box == nullptr) {
            return {};
        }
        bytes = box->payload;
    }
    return bytes;
}

std::vector<uint32_t> Mp4Fields(std::span<const uint8_t> fullBoxPayload) {
    Mp4Reader reader(fullBoxPayload);
    // Skips version and flags; trailing bytes short of a whole field are dropped.
    reader.skip(4);
    std::vector<uint32_t> fields;
    while (reader.rest().size() >= 4) {
        fields.push_back(reader.u32());
    }
    return fields;
}

namespace {

std::span<const uint8_t> Stbl(std::span<const uint8_t> trak, const char* table) {
    return FindMp4Path(trak, {"mdia", "minf", "stbl", table});
}

}  // namespace

std::span<const uint8_t> TrakPayload(std::span<const uint8_t> file, size_t track) {
    const auto boxes = SplitMp4Boxes(FindMp4Path(file, {"moov"}));
    size_t seen = 0;
    // A missing or damaged moov gives no boxes and so an empty result.
    for (const Mp4Box& box : boxes.value_or(std::vector<Mp4Box>{})) {
        // The increment happens only for trak boxes, so other boxes in the moov do not count
        // toward track.
        if (box.type == Mp4Type("trak") && seen++ == track) {
            return box.payload;
        }
    }
    return {};
}

std::vector<IndexedSample> IndexedSamples(std::span<const uint8_t> file) {
    return TrackIndexedSamples(TrakPayload(file, 0));
}

std::vector<uint32_t> SampleDeltas(std::span<const uint8_t> file) {
    return TrackSampleDeltas(TrakPayload(file, 0));
}

std::vector<IndexedSample> TrackIndexedSamples(std::span<const uint8_t> trak) {
    const std::vector<uint32_t> stsz = Mp4Fields(Stbl(trak, "stsz"));
    const std::vector<uint32_t> stsc = Mp4Fields(Stbl(trak, "stsc"));
    std::vector<uint64_t> chunkOffsets;
    if (const auto co64 = Stbl(trak, "co64"); !co64.empty()) {
        const std::vector<uint32_t> fields = Mp4Fields(co64);
        // co64 entries are high and low words, starting after the entry count in field 0.
        for (size_t i = 1; i + 1 < fields.size(); i += 2) {
            chunkOffsets.push_back(uint64_t{fields[i]} << 32 | fields[i + 1]);
        }
    } else {
        const std::vector<uint32_t> fields = Mp4Fields(Stbl(trak, "stco"));
        // Field 0 of stco is the entry count; a missing stco leaves no offsets.
        chunkOffsets.assign(fields.begin() + (fields.empty() ? 0 : 1), fields.end());
    }
    if (stsz.size() < 2 || stsc.empty()) {
        return {};
    }
    // A nonzero uniform size means all samples share it and stsz has no per-sample sizes.
    const uint32_t uniformSize = stsz[0];
    const uint32_t sampleCount = stsz[1];
    std::vector<IndexedSample> samples;
    const uint32_t entryCount = stsc[0];
    for (uint32_t entry = 0; entry < entryCount; ++entry) {
        const uint32_t firstChunk = stsc[1 + 3 * entry];
        const uint32_t perChunk = stsc[2 + 3 * entry];
        // Each stsc entry (first chunk, samples per chunk, description index) covers chunks up to
        // the next entry's first; the last covers up to the final chunk, numbered from 1. With
        // entries 1 and 3 and four chunks, the first covers chunks 1 and 2, the second 3 and 4.
        const uint32_t endChunk = entry + 1 < entryCount
                                      ? stsc[1 + 3 * (entry + 1)]
                                      : static_cast<uint32_t>(chunkOffsets.size() + 1);
        for (uint32_t chunk = firstChunk; chunk < endChunk; ++chunk) {
            // Samples in a chunk lie back to back from its offset.
            uint64_t offset = chunkOffsets.at(chunk - 1);
            for (uint32_t i = 0; i < perChunk; ++i) {
                const size_t n = samples.size();
                const uint32_t size = uniformSize != 0 ? uniformSize : stsz.at(2 + n);
                samples.push_back(IndexedSample{offset, size});
                offset += size;
            }
        }
    }
    // A count that differs from stsz's gives no samples, so a caller's size check fails.
    if (samples.size() != sampleCount) {
        return {};
    }
    return samples;
}

std::vector<uint32_t> TrackSampleDeltas(std::span<const uint8_t> trak) {
    const std::vector<uint32_t> stts = Mp4Fields(Stbl(trak, "stts"));
    std::vector<uint32_t> deltas;
    // Each stts entry is a count and a delta, inserted count times.
    for (size_t i = 1; i + 1 < stts.size(); i += 2) {
        deltas.insert(deltas.end(), stts[i], stts[i + 1]);
    }
    return deltas;
}

}  // namespace kestrelia::test_support
