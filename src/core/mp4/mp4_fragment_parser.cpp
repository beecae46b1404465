#include "core/mp4/mp4_fragment_parser.h"

#include <algorithm>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"

namespace kestrelia {
namespace {

// tfhd flags
constexpr uint32_t kBaseDataOffsetPresent = 0x000001;
constexpr uint32_t kSampleDescriptionIndexPresent = 0x000002;
constexpr uint32_t kDefaultDurationPresent = 0x000008;
constexpr uint32_t kDefaultSizePresent = 0x000010;
constexpr uint32_t kDefaultFlagsPresent = 0x000020;
constexpr uint32_t kDefaultBaseIsMoof = 0x020000;

// trun flags
constexpr uint32_t kDataOffsetPresent = 0x000001;
constexpr uint32_t kFirstSampleFlagsPresent = 0x000004;
constexpr uint32_t kDurationPresent = 0x000100;
constexpr uint32_t kSizePresent = 0x000200;
constexpr uint32_t kFlagsPresent = 0x000400;
constexpr uint32_t kCompositionOffsetPresent = 0x000800;

// sample flags
constexpr uint32_t kSampleIsNonSync = 0x00010000;

// Bounds the memory a damaged fragment can make us take: over an hour of
// video at 240 frames a second.
constexpr uint32_t kMaxSamplesPerFragment = 1u << 20;

// What the runs of one fragment have used up so far. Their data follows
// the moof and each other without overlapping, so that damaged counts and
// offsets cannot list the same bytes over and over.
struct RunBudget {
    uint32_t samplesLeft = kMaxSamplesPerFragment;
    uint64_t dataFloor = 0;             // where the next run's data may start at the earliest
    Mp4FragmentBudget* file = nullptr;  // the whole file's, when it has one
};

struct FragmentDefaults {
    uint64_t baseOffset = 0;
    uint32_t sampleDescriptionIndex = 1;
    uint32_t sampleDuration = 0;
    uint32_t sampleSize = 0;
    uint32_t sampleFlags = 0;
};

// implicitBase is where data starts when the fragment names no base: the
// moof for the first traf, else the end of the previous traf's data.
std::optional<FragmentDefaults> ReadTfhd(std::span<const uint8_t> payload, uint64_t moofOffset,
                                         uint64_t implicitBase, const Mp4TrackDefaults& track) {
    Mp4Reader reader(payload);
    const uint32_t flags = reader.u32() & 0xFFFFFF;
    reader.skip(4);  // the track id, which chose track
    FragmentDefaults defaults{moofOffset, track.sampleDescriptionIndex, track.sampleDuration,
                              track.sampleSize, track.sampleFlags};
    if (flags & kBaseDataOffsetPresent) {
        defaults.baseOffset = reader.u64();
    }
    if (flags & kSampleDescriptionIndexPresent) {
        defaults.sampleDescriptionIndex = reader.u32();
    }
    if (flags & kDefaultDurationPresent) {
        defaults.sampleDuration = reader.u32();
    }
    if (flags & kDefaultSizePresent) {
        defaults.sampleSize = reader.u32();
    }
    if (flags & kDefaultFlagsPresent) {
        defaults.sampleFlags = reader.u32();
    }
    if (!(flags & kBaseDataOffsetPresent) && !(flags & kDefaultBaseIsMoof)) {
        defaults.baseOffset = implicitBase;
    }
    if (reader.failed()) {
        return std::nullopt;
    }
    return defaults;
}

std::optional<uint64_t> ReadTfdt(std::span<const uint8_t> payload) {
    Mp4Reader reader(payload);
    const uint8_t version = reader.u8();
    reader.skip(3);
    const uint64_t time = version == 1 ? reader.u64() : reader.u32();
    if (reader.failed()) {
        return std::nullopt;
    }
    return time;
}

// Appends one track run; dataOffset is where its data starts unless it names
// its own offset. Returns the offset past its data.
std::optional<uint64_t> ReadTrun(std::span<const uint8_t> payload, const FragmentDefaults& defaults,
                                 uint64_t dataOffset, RunBudget& budget, size_t trackIndex,
                                 uint64_t& decodeTime, Mp4SampleTable& table) {
    Mp4Reader reader(payload);
    reader.skip(1);  // version: only decides the sign of composition offsets
    const uint32_t flags = reader.u24();
    const uint32_t sampleCount = reader.u32();
    if (flags & kDataOffsetPresent) {
        const auto relative = static_cast<int32_t>(reader.u32());
        dataOffset = defaults.baseOffset + relative;
    }
    const bool hasFirstFlags = flags & kFirstSampleFlagsPresent;
    const uint32_t firstFlags = hasFirstFlags ? reader.u32() : 0;
    if (reader.failed() || sampleCount > budget.samplesLeft || dataOffset < budget.dataFloor) {
        return std::nullopt;
    }
    budget.samplesLeft -= sampleCount;
    if (budget.file != nullptr) {
        uint64_t& trackSamplesLeft = budget.file->samplesLeft[trackIndex];
        if (sampleCount > trackSamplesLeft) {
            return std::nullopt;
        }
        trackSamplesLeft -= sampleCount;
    }
    uint64_t position = dataOffset;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        Mp4Sample sample;
        sample.decodeTime = decodeTime;
        const uint32_t duration =
            (flags & kDurationPresent) ? reader.u32() : defaults.sampleDuration;
        const uint32_t size = (flags & kSizePresent) ? reader.u32() : defaults.sampleSize;
        uint32_t sampleFlags = (flags & kFlagsPresent) ? reader.u32() : defaults.sampleFlags;
        if (i == 0 && hasFirstFlags) {
            sampleFlags = firstFlags;
        }
        if (flags & kCompositionOffsetPresent) {
            // Version 0 offsets are unsigned, version 1 signed; read as
            // signed, both are right below 2^31.
            sample.compositionOffset = static_cast<int32_t>(reader.u32());
        }
        sample.isSync = (sampleFlags & kSampleIsNonSync) ? 0 : 1;
        // A sample always holds a NAL unit or a sound frame; an empty one is
        // damage, as is one of gigabytes.
        if (reader.failed() || size == 0 || size > kMaxMp4SampleBytes) {
            return std::nullopt;
        }
        sample.size = size;
        // Checked sample by sample, so that a run of a million one-byte
        // samples over a hole is refused after the bytes the file holds.
        if (budget.file != nullptr) {
            if (sample.size > budget.file->sampleBytesLeft) {
                return std::nullopt;
            }
            budget.file->sampleBytesLeft -= sample.size;
        }
        decodeTime += duration;
        position += size;
        table.samples.push_back(sample);
        table.lastDuration = duration;
    }
    if (sampleCount > 0) {
        table.chunks.push_back(Mp4Chunk{dataOffset, sampleCount, defaults.sampleDescriptionIndex});
        budget.dataFloor = position;
    }
    return position;
}

// The index in tracks of the track that a tfhd names, if it is one of them.
std::optional<size_t> FindTrack(std::span<const uint8_t> tfhdPayload,
                                std::span<const Mp4TrackDefaults> tracks) {
    Mp4Reader reader(tfhdPayload);
    reader.skip(4);
    const uint32_t trackId = reader.u32();
    for (size_t i = 0; i < tracks.size() && !reader.failed(); ++i) {
        if (tracks[i].trackId == trackId) {
            return i;
        }
    }
    return std::nullopt;
}

// The tables of every track, restored as they were when a fragment turns
// out damaged halfway through.
struct TablesMark {
    std::vector<size_t> samples;
    std::vector<size_t> chunks;
    std::vector<uint32_t> lastDurations;
    std::vector<uint64_t> nextDecodeTimes;
    std::optional<Mp4FragmentBudget> budget;
};

TablesMark Mark(std::span<Mp4SampleTable> tables, std::span<uint64_t> nextDecodeTimes,
                const Mp4FragmentBudget* budget) {
    TablesMark mark;
    if (budget != nullptr) {
        mark.budget = *budget;
    }
    for (const Mp4SampleTable& table : tables) {
        mark.samples.push_back(table.samples.size());
        mark.chunks.push_back(table.chunks.size());
        mark.lastDurations.push_back(table.lastDuration);
    }
    mark.nextDecodeTimes.assign(nextDecodeTimes.begin(), nextDecodeTimes.end());
    return mark;
}

void Restore(const TablesMark& mark, std::span<Mp4SampleTable> tables,
             std::span<uint64_t> nextDecodeTimes, Mp4FragmentBudget* budget) {
    if (budget != nullptr) {
        *budget = *mark.budget;
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        tables[i].samples.resize(mark.samples[i]);
        tables[i].chunks.resize(mark.chunks[i]);
        tables[i].lastDuration = mark.lastDurations[i];
        nextDecodeTimes[i] = mark.nextDecodeTimes[i];
    }
}

std::optional<Mp4ByteRange> AppendTraf(std::span<const uint8_t> traf, uint64_t moofOffset,
                                       uint64_t implicitBase,
                                       std::span<const Mp4TrackDefaults> tracks, RunBudget& budget,
                                       std::span<Mp4SampleTable> tables,
                                       std::span<uint64_t> nextDecodeTimes) {
    const auto children = SplitMp4Boxes(traf);
    if (!children) {
        return std::nullopt;
    }
    const Mp4Box* tfhd = FindMp4Box(*children, Mp4Type("tfhd"));
    if (tfhd == nullptr) {
        return std::nullopt;
    }
    const auto trackIndex = FindTrack(tfhd->payload, tracks);
    if (!trackIndex) {
        return std::nullopt;
    }
    Mp4SampleTable& table = tables[*trackIndex];
    uint64_t& nextDecodeTime = nextDecodeTimes[*trackIndex];
    const auto defaults = ReadTfhd(tfhd->payload, moofOffset, implicitBase, tracks[*trackIndex]);
    if (!defaults) {
        return std::nullopt;
    }
    if (const Mp4Box* tfdt = FindMp4Box(*children, Mp4Type("tfdt"))) {
        const auto time = ReadTfdt(tfdt->payload);
        if (!time) {
            return std::nullopt;
        }
        nextDecodeTime = *time;
    }
    Mp4ByteRange data{UINT64_MAX, 0};
    uint64_t runStart = defaults->baseOffset;
    for (const Mp4Box& box : *children) {
        if (box.type != Mp4Type("trun")) {
            continue;
        }
        const size_t chunksBefore = table.chunks.size();
        const auto runEnd =
            ReadTrun(box.payload, *defaults, runStart, budget, *trackIndex, nextDecodeTime, table);
        if (!runEnd) {
            return std::nullopt;
        }
        if (table.chunks.size() > chunksBefore) {
            data.begin = std::min(data.begin, table.chunks.back().offset);
            data.end = std::max(data.end, *runEnd);
        }
        runStart = *runEnd;
    }
    if (data.begin == UINT64_MAX) {
        data = Mp4ByteRange{runStart, runStart};
    }
    return data;
}

}  // namespace

std::optional<Mp4ByteRange> AppendMp4Fragment(std::span<const uint8_t> moof, uint64_t moofOffset,
                                              std::span<const Mp4TrackDefaults> tracks,
                                              std::span<Mp4SampleTable> tables,
                                              std::span<uint64_t> nextDecodeTimes,
                                              Mp4FragmentBudget* fileBudget) {
    if (tables.size() != tracks.size() || nextDecodeTimes.size() != tracks.size() ||
        (fileBudget != nullptr && fileBudget->samplesLeft.size() != tracks.size())) {
        return std::nullopt;
    }
    const auto top = SplitMp4Boxes(moof);
    if (!top || top->size() != 1 || top->front().type != Mp4Type("moof")) {
        return std::nullopt;
    }
    const auto children = SplitMp4Boxes(top->front().payload);
    if (!children) {
        return std::nullopt;
    }
    const TablesMark before = Mark(tables, nextDecodeTimes, fileBudget);
    Mp4ByteRange data{UINT64_MAX, 0};
    uint64_t implicitBase = moofOffset;
    RunBudget budget;
    budget.dataFloor = moofOffset + moof.size();
    budget.file = fileBudget;
    for (const Mp4Box& box : *children) {
        if (box.type != Mp4Type("traf")) {
            continue;
        }
        const auto trafData = AppendTraf(box.payload, moofOffset, implicitBase, tracks, budget,
                                         tables, nextDecodeTimes);
        if (!trafData) {
            Restore(before, tables, nextDecodeTimes, fileBudget);
            return std::nullopt;
        }
        // A traf without samples says where data would start, not where it lies.
        if (trafData->begin < trafData->end) {
            data.begin = std::min(data.begin, trafData->begin);
            data.end = std::max(data.end, trafData->end);
        }
        implicitBase = trafData->end;
    }
    if (data.begin == UINT64_MAX) {
        const uint64_t moofEnd = moofOffset + moof.size();
        data = Mp4ByteRange{moofEnd, moofEnd};
    }
    return data;
}

std::optional<Mp4ByteRange> AppendMp4Fragment(std::span<const uint8_t> moof, uint64_t moofOffset,
                                              const Mp4TrackDefaults& defaults,
                                              Mp4SampleTable& table, uint64_t& nextDecodeTime) {
    return AppendMp4Fragment(moof, moofOffset, std::span(&defaults, 1), std::span(&table, 1),
                             std::span(&nextDecodeTime, 1));
}

}  // namespace kestrelia
