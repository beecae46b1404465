#include "mp4/mp4_moov_builder.h"

#include <algorithm>
#include <limits>

#include "mp4/mp4_box.h"
#include "mp4/mp4_bytes.h"
#include "mp4/mp4_fragmented_moov.h"

namespace kestrelia {
namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

struct TrackTiming {
    std::vector<uint32_t> sampleDeltas;  // stts values, one per sample
    uint64_t mediaDuration = 0;
    uint64_t movieDuration = 0;
};

// Each sample lasts until the next one starts, so gaps between fragments
// (a pause) stay in the timeline; the last keeps its stated duration.
std::optional<TrackTiming> ComputeTiming(const Mp4SampleTable& table,
                                         const Mp4FragmentedMoovInfo& info) {
    TrackTiming timing;
    const std::vector<Mp4Sample>& samples = table.samples;
    timing.sampleDeltas.reserve(samples.size());
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        if (samples[i + 1].decodeTime < samples[i].decodeTime ||
            samples[i + 1].decodeTime - samples[i].decodeTime > kMax32) {
            return std::nullopt;
        }
        timing.sampleDeltas.push_back(
            static_cast<uint32_t>(samples[i + 1].decodeTime - samples[i].decodeTime));
    }
    if (!samples.empty()) {
        timing.sampleDeltas.push_back(samples.back().duration);
        timing.mediaDuration =
            samples.back().decodeTime - samples.front().decodeTime + samples.back().duration;
    }
    // Rounded to the nearest tick, split so that no product exceeds 64 bits.
    const uint64_t whole = timing.mediaDuration / info.mediaTimescale;
    const uint64_t part = timing.mediaDuration % info.mediaTimescale;
    timing.movieDuration =
        whole * info.movieTimescale +
        (part * info.movieTimescale + info.mediaTimescale / 2) / info.mediaTimescale;
    return timing;
}

// mvhd, tkhd and mdhd: creation and modification times, fieldsBeforeDuration
// 32-bit fields, then the duration, whose width follows the version. The
// rest is carried over.
bool WriteWithDuration(Mp4Writer& out, const Mp4Box& box, int fieldsBeforeDuration,
                       uint64_t duration) {
    Mp4Reader reader(box.payload);
    const uint8_t version = reader.u8();
    const uint32_t flags = reader.u24();
    const uint64_t creationTime = version == 1 ? reader.u64() : reader.u32();
    const uint64_t modificationTime = version == 1 ? reader.u64() : reader.u32();
    std::vector<uint32_t> fields;
    for (int i = 0; i < fieldsBeforeDuration; ++i) {
        fields.push_back(reader.u32());
    }
    reader.skip(version == 1 ? 8 : 4);
    if (reader.failed()) {
        return false;
    }
    const bool needs64 = std::max({creationTime, modificationTime, duration}) > kMax32;
    out.beginFullBox(box.type, needs64 ? 1 : 0, flags);
    if (needs64) {
        out.u64(creationTime);
        out.u64(modificationTime);
    } else {
        out.u32(static_cast<uint32_t>(creationTime));
        out.u32(static_cast<uint32_t>(modificationTime));
    }
    for (uint32_t field : fields) {
        out.u32(field);
    }
    if (needs64) {
        out.u64(duration);
    } else {
        out.u32(static_cast<uint32_t>(duration));
    }
    out.bytes(reader.rest());
    out.endBox();
    return true;
}

void WriteStts(Mp4Writer& out, const std::vector<uint32_t>& deltas) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // count, delta
    for (uint32_t delta : deltas) {
        if (!runs.empty() && runs.back().second == delta) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, delta);
        }
    }
    out.beginFullBox(Mp4Type("stts"), 0, 0);
    out.u32(static_cast<uint32_t>(runs.size()));
    for (const auto& [count, delta] : runs) {
        out.u32(count);
        out.u32(delta);
    }
    out.endBox();
}

// Only when some sample is shown at another time than it is decoded.
void WriteCttsIfNeeded(Mp4Writer& out, const std::vector<Mp4Sample>& samples) {
    const bool anyOffset = std::any_of(samples.begin(), samples.end(),
                                       [](const Mp4Sample& s) { return s.compositionOffset != 0; });
    if (!anyOffset) {
        return;
    }
    const bool anyNegative = std::any_of(
        samples.begin(), samples.end(), [](const Mp4Sample& s) { return s.compositionOffset < 0; });
    std::vector<std::pair<uint32_t, int32_t>> runs;  // count, offset
    for (const Mp4Sample& sample : samples) {
        if (!runs.empty() && runs.back().second == sample.compositionOffset) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, sample.compositionOffset);
        }
    }
    out.beginFullBox(Mp4Type("ctts"), anyNegative ? 1 : 0, 0);
    out.u32(static_cast<uint32_t>(runs.size()));
    for (const auto& [count, offset] : runs) {
        out.u32(count);
        out.u32(static_cast<uint32_t>(offset));
    }
    out.endBox();
}

// Written even when every sample is a sync sample, so that tools which look
// for the seek index always find one.
void WriteStss(Mp4Writer& out, const std::vector<Mp4Sample>& samples) {
    const auto syncCount =
        std::count_if(samples.begin(), samples.end(), [](const Mp4Sample& s) { return s.isSync; });
    out.beginFullBox(Mp4Type("stss"), 0, 0);
    out.u32(static_cast<uint32_t>(syncCount));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].isSync) {
            out.u32(static_cast<uint32_t>(i + 1));
        }
    }
    out.endBox();
}

void WriteStsz(Mp4Writer& out, const std::vector<Mp4Sample>& samples) {
    const bool uniform =
        !samples.empty() && std::all_of(samples.begin(), samples.end(), [&](const Mp4Sample& s) {
            return s.size == samples.front().size;
        });
    out.beginFullBox(Mp4Type("stsz"), 0, 0);
    out.u32(uniform ? samples.front().size : 0);
    out.u32(static_cast<uint32_t>(samples.size()));
    if (!uniform) {
        for (const Mp4Sample& sample : samples) {
            out.u32(sample.size);
        }
    }
    out.endBox();
}

void WriteStsc(Mp4Writer& out, const std::vector<Mp4Chunk>& chunks) {
    struct Entry {
        uint32_t firstChunk;
        uint32_t samplesPerChunk;
        uint32_t sampleDescriptionIndex;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Mp4Chunk& chunk = chunks[i];
        if (entries.empty() || entries.back().samplesPerChunk != chunk.sampleCount ||
            entries.back().sampleDescriptionIndex != chunk.sampleDescriptionIndex) {
            entries.push_back(Entry{static_cast<uint32_t>(i + 1), chunk.sampleCount,
                                    chunk.sampleDescriptionIndex});
        }
    }
    out.beginFullBox(Mp4Type("stsc"), 0, 0);
    out.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        out.u32(entry.firstChunk);
        out.u32(entry.samplesPerChunk);
        out.u32(entry.sampleDescriptionIndex);
    }
    out.endBox();
}

void WriteChunkOffsets(Mp4Writer& out, const std::vector<Mp4Chunk>& chunks) {
    const bool needs64 = std::any_of(chunks.begin(), chunks.end(),
                                     [](const Mp4Chunk& c) { return c.offset > kMax32; });
    out.beginFullBox(Mp4Type(needs64 ? "co64" : "stco"), 0, 0);
    out.u32(static_cast<uint32_t>(chunks.size()));
    for (const Mp4Chunk& chunk : chunks) {
        if (needs64) {
            out.u64(chunk.offset);
        } else {
            out.u32(static_cast<uint32_t>(chunk.offset));
        }
    }
    out.endBox();
}

class MoovBuilder {
  public:
    MoovBuilder(const Mp4SampleTable& table, const TrackTiming& timing)
        : table_(table), timing_(timing) {}

    bool writeMoov(const Mp4Box& moov) {
        return writeContainer(moov, [this](const Mp4Box& child) {
            if (child.type == Mp4Type("mvhd")) {
                return WriteWithDuration(out_, child, 1, timing_.movieDuration);
            }
            if (child.type == Mp4Type("trak")) {
                return writeTrak(child);
            }
            // Without mvex the file is an ordinary one and the moofs are ignored.
            return child.type == Mp4Type("mvex") || copy(child);
        });
    }

    std::vector<uint8_t> take() { return out_.take(); }

  private:
    bool writeTrak(const Mp4Box& trak) {
        return writeContainer(trak, [this](const Mp4Box& child) {
            if (child.type == Mp4Type("tkhd")) {
                return WriteWithDuration(out_, child, 2, timing_.movieDuration);
            }
            if (child.type == Mp4Type("mdia")) {
                return writeMdia(child);
            }
            // An edit list written before any frame existed cannot describe them.
            return child.type == Mp4Type("edts") || copy(child);
        });
    }

    bool writeMdia(const Mp4Box& mdia) {
        return writeContainer(mdia, [this](const Mp4Box& child) {
            if (child.type == Mp4Type("mdhd")) {
                return WriteWithDuration(out_, child, 1, timing_.mediaDuration);
            }
            if (child.type == Mp4Type("minf")) {
                return writeContainer(child, [this](const Mp4Box& grandchild) {
                    return grandchild.type == Mp4Type("stbl") ? writeStbl(grandchild)
                                                              : copy(grandchild);
                });
            }
            return copy(child);
        });
    }

    bool writeStbl(const Mp4Box& stbl) {
        const auto children = SplitMp4Boxes(stbl.payload);
        const Mp4Box* stsd = children ? FindMp4Box(*children, Mp4Type("stsd")) : nullptr;
        if (stsd == nullptr) {
            return false;
        }
        out_.beginBox(Mp4Type("stbl"));
        out_.bytes(stsd->whole);
        WriteStts(out_, timing_.sampleDeltas);
        WriteCttsIfNeeded(out_, table_.samples);
        WriteStss(out_, table_.samples);
        WriteStsz(out_, table_.samples);
        WriteStsc(out_, table_.chunks);
        WriteChunkOffsets(out_, table_.chunks);
        out_.endBox();
        return true;
    }

    bool copy(const Mp4Box& box) {
        out_.bytes(box.whole);
        return true;
    }

    template <typename WriteChild>
    bool writeContainer(const Mp4Box& box, WriteChild writeChild) {
        const auto children = SplitMp4Boxes(box.payload);
        if (!children) {
            return false;
        }
        out_.beginBox(box.type);
        for (const Mp4Box& child : *children) {
            if (!writeChild(child)) {
                return false;
            }
        }
        out_.endBox();
        return true;
    }

    const Mp4SampleTable& table_;
    const TrackTiming& timing_;
    Mp4Writer out_;
};

}  // namespace

std::optional<std::vector<uint8_t>> BuildRegularMoov(std::span<const uint8_t> initMoov,
                                                     const Mp4SampleTable& table) {
    const auto info = ReadFragmentedMoov(initMoov);
    if (!info) {
        return std::nullopt;
    }
    const auto timing = ComputeTiming(table, *info);
    if (!timing) {
        return std::nullopt;
    }
    MoovBuilder builder(table, *timing);
    if (!builder.writeMoov(SplitMp4Boxes(initMoov)->front())) {
        return std::nullopt;
    }
    return builder.take();
}

}  // namespace kestrelia
