/*
 * Rebuilds the initial moov of a fragmented recording into an ordinary moov whose sample tables
 * describe the samples gathered from its fragments. BuildRegularMoov reads the track info and
 * derives each track's stts deltas, durations and edit values with ComputeTiming.
 * PlaceTracksOnOneTimeline then aligns the track starts. MoovBuilder walks the original box tree:
 * it copies the boxes it does not change, rewrites the durations in mvhd, tkhd and mdhd, replaces
 * stbl contents, and drops mvex and any old edts. tables, info.tracks and timings are indexed
 * alike, one entry per trak in file order, and any failure yields nothing.
 */
#include "core/mp4/mp4_moov_builder.h"

#include <algorithm>
#include <limits>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_fragmented_moov.h"

namespace kestrelia {
namespace {

// This is the largest value a 32-bit field holds; values above it switch a box to version 1 or the
// offsets to co64.
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// sampleDeltas, firstDecodeTime, mediaDuration and mediaStart are in media ticks; the empty edit
// and presented values are in movie ticks.
struct TrackTiming {
    std::vector<uint32_t> sampleDeltas;  // stts values, one per sample
    uint64_t firstDecodeTime = 0;        // media timescale
    uint64_t mediaDuration = 0;
    // The edit list, when one is needed: movie ticks of nothing before the
    // track starts, then the media played from mediaStart on.
    uint64_t emptyEditMovie = 0;
    uint64_t mediaStart = 0;
    uint64_t presentedMovie = 0;  // movie ticks of media played
    // The tkhd duration also covers the leading empty edit: an empty edit of 100 plus 5000
    // presented gives 5100, and the longest such value becomes the mvhd duration.
    uint64_t trackMovieDuration() const { return emptyEditMovie + presentedMovie; }
    bool needsEditList() const { return emptyEditMovie > 0 || mediaStart > 0; }
};

// Media ticks to movie ticks, rounded to nearest, split so that no product
// exceeds 64 bits.
uint64_t ToMovieTicks(uint64_t mediaTicks, uint32_t mediaTimescale, uint32_t movieTimescale) {
    // Example: 90061 ticks at 90000 converted to 1000 give whole 1 and part 61, and (61000 +
    // 45000) / 90000 = 1, so the result is 1001. mediaTimescale is never 0 because ReadTimescale
    // refuses 0.
    const uint64_t whole = mediaTicks / mediaTimescale;
    const uint64_t part = mediaTicks % mediaTimescale;
    return whole * movieTimescale + (part * movieTimescale + mediaTimescale / 2) / mediaTimescale;
}

// Each sample lasts until the next one starts, so gaps between fragments
// (a pause) stay in the timeline; the last keeps its stated duration.
std::optional<TrackTiming> ComputeTiming(const Mp4SampleTable& table,
                                         const Mp4FragmentedTrackInfo& track,
                                         uint32_t movieTimescale) {
    TrackTiming timing;
    const std::vector<Mp4Sample>& samples = table.samples;
    timing.sampleDeltas.reserve(samples.size());
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        // Decode times must not go backwards, and neighbours may differ by at most 2^32 - 1, the
        // widest stts delta. Otherwise the track cannot be described and nothing is built.
        if (samples[i + 1].decodeTime < samples[i].decodeTime ||
            samples[i + 1].decodeTime - samples[i].decodeTime > kMax32) {
            return std::nullopt;
        }
        timing.sampleDeltas.push_back(
            static_cast<uint32_t>(samples[i + 1].decodeTime - samples[i].decodeTime));
    }
    // Example: decode times 0, 1024, 3072 with lastDuration 1024 give deltas 1024, 2048, 1024 and
    // mediaDuration 3072 - 0 + 1024 = 4096. An empty table leaves every value 0.
    if (!samples.empty()) {
        timing.sampleDeltas.push_back(table.lastDuration);
        timing.firstDecodeTime = samples.front().decodeTime;
        timing.mediaDuration =
            samples.back().decodeTime - samples.front().decodeTime + table.lastDuration;
    }
    // Priming the encoder put before the first sound is skipped, unless
    // it claims more than the track holds.
    if (track.editMediaTime < timing.mediaDuration) {
        // Example: editMediaTime 1024 at 48000 Hz on 4096 ticks gives mediaStart 1024 and
        // presentedMovie (3072000 + 24000) / 48000 = 64 ms. An edit equal to the whole duration is
        // ignored as well.
        timing.mediaStart = track.editMediaTime;
    }
    timing.presentedMovie = ToMovieTicks(timing.mediaDuration - timing.mediaStart,
                                         track.mediaTimescale, movieTimescale);
    return timing;
}

// With one track the timeline starts at its first sample. With several, it
// starts at the earliest one, and a track starting later waits that long
// behind an empty edit, so that sound and picture keep their distance.
void PlaceTracksOnOneTimeline(std::vector<TrackTiming>& timings,
                              const Mp4FragmentedMoovInfo& info) {
    // A single track keeps emptyEditMovie 0, so its first sample starts the movie.
    if (timings.size() < 2) {
        return;
    }
    std::vector<std::optional<uint64_t>> startsMovie;
    std::optional<uint64_t> earliest;
    for (size_t i = 0; i < timings.size(); ++i) {
        // A track without samples gets no start and no empty edit, and it does not count towards
        // the earliest start.
        if (timings[i].sampleDeltas.empty()) {
            startsMovie.emplace_back();
            continue;
        }
        const uint64_t start = ToMovieTicks(timings[i].firstDecodeTime,
                                            info.tracks[i].mediaTimescale, info.movieTimescale);
        startsMovie.push_back(start);
        earliest = std::min(earliest.value_or(start), start);
    }
    // When no track has samples, every startsMovie entry is empty, so earliest is never read while
    // unset. Example: picture from 0 at 90000 and sound from 4800 at 48000 start at 0 and 100 ms,
    // so sound waits behind a 100 ms empty edit.
    for (size_t i = 0; i < timings.size(); ++i) {
        if (startsMovie[i]) {
            timings[i].emptyEditMovie = *startsMovie[i] - *earliest;
        }
    }
}

// mvhd, tkhd and mdhd: creation and modification times, fieldsBeforeDuration
// 32-bit fields, then the duration, whose width follows the version. The
// rest is carried over.
bool WriteWithDuration(Mp4Writer& out, const Mp4Box& box, int fieldsBeforeDuration,
                       uint64_t duration) {
    // Reads everything up to the duration and fails before writing anything when the box is short;
    // the old duration is skipped and replaced.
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
    // The version is chosen anew: a version 1 box whose values all fit in 32 bits is written back
    // as version 0, and one value above 32 bits makes all three fields 64-bit.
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
    // Everything after the duration, such as rate, matrix or language, is copied unchanged.
    out.bytes(reader.rest());
    out.endBox();
    return true;
}

// Adjacent equal deltas are run-length coded: 1024, 1024, 1024, 2048, 1024 become (3, 1024), (1,
// 2048), (1, 1024). An empty track gives an stts with no entries.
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

void WriteEditList(Mp4Writer& out, const TrackTiming& timing) {
    // The limit is half the 32-bit range because a version 0 media_time is a signed 32-bit field,
    // and a value above 2^31 - 1 would read as negative. One choice covers every entry.
    const bool needs64 =
        std::max({timing.emptyEditMovie, timing.presentedMovie, timing.mediaStart}) > kMax32 / 2;
    out.beginBox(Mp4Type("edts"));
    out.beginFullBox(Mp4Type("elst"), needs64 ? 1 : 0, 0);
    out.u32(timing.emptyEditMovie > 0 ? 2 : 1);
    // Each entry holds a duration in movie ticks, a media time in media ticks, then the rate; -1
    // cast to the field's width marks the empty edit.
    const auto entry = [&](uint64_t duration, int64_t mediaTime) {
        if (needs64) {
            out.u64(duration);
            out.u64(static_cast<uint64_t>(mediaTime));
        } else {
            out.u32(static_cast<uint32_t>(duration));
            out.u32(static_cast<uint32_t>(mediaTime));
        }
        out.u32(0x00010000);  // rate 1.0
    };
    // The empty edit must come first, so the track plays only after that many movie ticks.
    if (timing.emptyEditMovie > 0) {
        entry(timing.emptyEditMovie, -1);
    }
    entry(timing.presentedMovie, static_cast<int64_t>(timing.mediaStart));
    out.endBox();
    out.endBox();
}

// Only when some sample is shown at another time than it is decoded.
void WriteCttsIfNeeded(Mp4Writer& out, const std::vector<Mp4Sample>& samples) {
    const bool anyOffset = std::any_of(samples.begin(), samples.end(),
                                       [](const Mp4Sample& s) { return s.compositionOffset != 0; });
    if (!anyOffset) {
        return;
    }
    // Version 1 allows signed offsets, so version 0 is kept when none is negative; the cast below
    // keeps a negative offset's two's-complement bits.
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

// Written for pictures even when every one is a sync sample, so that tools
// which look for the seek index always find one; sound has none, since
// every one of its samples is a sync sample.
void WriteStss(Mp4Writer& out, const std::vector<Mp4Sample>& samples) {
    const auto syncCount =
        std::count_if(samples.begin(), samples.end(), [](const Mp4Sample& s) { return s.isSync; });
    out.beginFullBox(Mp4Type("stss"), 0, 0);
    out.u32(static_cast<uint32_t>(syncCount));
    // Sync sample numbers are 1-based: if samples 0 and 30 are sync, the entries are 1 and 31.
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].isSync) {
            out.u32(static_cast<uint32_t>(i + 1));
        }
    }
    out.endBox();
}

void WriteStsz(Mp4Writer& out, const std::vector<Mp4Sample>& samples) {
    // When all samples have the same size, one size is written with no list; an empty table gives
    // size 0 and count 0.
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
    // A new stsc entry starts only where samples per chunk or the description index changes:
    // chunks of 5, 5, 3 and 5 samples give entries starting at chunks 1, 3 and 4.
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
    // A single offset above 32 bits switches the whole table to co64.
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

// Writes the rebuilt moov into out_ by walking the original box tree; each container is split and
// rewritten child by child through writeContainer, with its own rule for the boxes it changes.
// tables_, info_ and timings_ are referenced, not owned, so they must outlive the builder.
class MoovBuilder {
  public:
    MoovBuilder(std::span<const Mp4SampleTable> tables, const Mp4FragmentedMoovInfo& info,
                const std::vector<TrackTiming>& timings)
        : tables_(tables), info_(info), timings_(timings) {}

    bool writeMoov(const Mp4Box& moov) {
        uint64_t movieDuration = 0;
        for (const TrackTiming& timing : timings_) {
            movieDuration = std::max(movieDuration, timing.trackMovieDuration());
        }
        // mvhd gets the longest track duration, counting each track's empty edit.
        return writeContainer(moov, [this, movieDuration](const Mp4Box& child) {
            if (child.type == Mp4Type("mvhd")) {
                return WriteWithDuration(out_, child, 1, movieDuration);
            }
            if (child.type == Mp4Type("trak")) {
                // ReadFragmentedMoov found one entry per trak, in this order.
                return writeTrak(child, trackIndex_++);
            }
            // Without mvex the file is an ordinary one and the moofs are ignored.
            return child.type == Mp4Type("mvex") || copy(child);
        });
    }

    std::vector<uint8_t> take() { return out_.take(); }

  private:
    // The new edts goes directly after tkhd, and any old edts is dropped wherever it stood.
    bool writeTrak(const Mp4Box& trak, size_t track) {
        const TrackTiming& timing = timings_[track];
        return writeContainer(trak, [this, track, &timing](const Mp4Box& child) {
            if (child.type == Mp4Type("tkhd")) {
                if (!WriteWithDuration(out_, child, 2, timing.trackMovieDuration())) {
                    return false;
                }
                if (timing.needsEditList()) {
                    WriteEditList(out_, timing);
                }
                return true;
            }
            if (child.type == Mp4Type("mdia")) {
                return writeMdia(child, track);
            }
            // An edit list written before any frame existed cannot describe
            // them; what it said that still holds is in timing.
            return child.type == Mp4Type("edts") || copy(child);
        });
    }

    // mdhd gets the duration in media ticks, without the priming skip or empty edit; inside minf
    // only stbl is replaced.
    bool writeMdia(const Mp4Box& mdia, size_t track) {
        return writeContainer(mdia, [this, track](const Mp4Box& child) {
            if (child.type == Mp4Type("mdhd")) {
                return WriteWithDuration(out_, child, 1, timings_[track].mediaDuration);
            }
            if (child.type == Mp4Type("minf")) {
                return writeContainer(child, [this, track](const Mp4Box& grandchild) {
                    return grandchild.type == Mp4Type("stbl") ? writeStbl(grandchild, track)
                                                              : copy(grandchild);
                });
            }
            return copy(child);
        });
    }

    // Only the old stsd survives, copied whole, and every other old child is discarded. The new
    // tables follow in the order stts, ctts, stss, stsz, stsc, then stco or co64.
    bool writeStbl(const Mp4Box& stbl, size_t track) {
        const auto children = SplitMp4Boxes(stbl.payload);
        const Mp4Box* stsd = children ? FindMp4Box(*children, Mp4Type("stsd")) : nullptr;
        if (stsd == nullptr) {
            return false;
        }
        const Mp4SampleTable& table = tables_[track];
        out_.beginBox(Mp4Type("stbl"));
        out_.bytes(stsd->whole);
        WriteStts(out_, timings_[track].sampleDeltas);
        WriteCttsIfNeeded(out_, table.samples);
        // stss is left out only for sound; a track with an unknown handler (0) still gets one.
        if (info_.tracks[track].handlerType != Mp4Type("soun")) {
            WriteStss(out_, table.samples);
        }
        WriteStsz(out_, table.samples);
        WriteStsc(out_, table.chunks);
        WriteChunkOffsets(out_, table.chunks);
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

    std::span<const Mp4SampleTable> tables_;
    const Mp4FragmentedMoovInfo& info_;
    const std::vector<TrackTiming>& timings_;
    // Counts the traks seen so far, so the nth trak takes entry n of tables_, info_ and timings_.
    size_t trackIndex_ = 0;
    Mp4Writer out_;
};

}  // namespace

std::optional<std::vector<uint8_t>> BuildRegularMoov(std::span<const uint8_t> initMoov,
                                                     std::span<const Mp4SampleTable> tables) {
    const auto info = ReadFragmentedMoov(initMoov);
    // There must be one table per trak, in trak order, or nothing is built.
    if (!info || info->tracks.size() != tables.size()) {
        return std::nullopt;
    }
    std::vector<TrackTiming> timings;
    for (size_t i = 0; i < tables.size(); ++i) {
        auto timing = ComputeTiming(tables[i], info->tracks[i], info->movieTimescale);
        if (!timing) {
            return std::nullopt;
        }
        timings.push_back(std::move(*timing));
    }
    // The timing of every track is settled before any writing starts.
    PlaceTracksOnOneTimeline(timings, *info);
    MoovBuilder builder(tables, *info, timings);
    // front() relies on ReadFragmentedMoov having split initMoov into exactly one moov box.
    if (!builder.writeMoov(SplitMp4Boxes(initMoov)->front())) {
        return std::nullopt;
    }
    return builder.take();
}

std::optional<std::vector<uint8_t>> BuildRegularMoov(std::span<const uint8_t> initMoov,
                                                     const Mp4SampleTable& table) {
    // With a moov of two traks this fails the size check, since only one table is given.
    return BuildRegularMoov(initMoov, std::span(&table, 1));
}

}  // namespace kestrelia
