/*
 * Parses the initial moov of a fragmented recording into the movie timescale and, for each trak in
 * file order, its media timescale, handler type, edit start and trex defaults. ReadFragmentedMoov
 * splits the box, checks the track count and that mvex is present, then calls ReadTrack on each
 * trak, which gathers its values through the small readers above it. A trak missing tkhd, mdia,
 * mdhd, a nonzero timescale or id, or a matching trex fails the whole moov. A missing handler type
 * or edit time falls back to 0 instead. BuildRegularMoov relies on the result's trak order to pair
 * tables with traks.
 */
#include "core/mp4/mp4_fragmented_moov.h"

#include <algorithm>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"

namespace kestrelia {
namespace {

// mvhd and mdhd: the timescale follows the creation and modification times.
std::optional<uint32_t> ReadTimescale(std::span<const uint8_t> payload) {
    // Full-box layout: one version byte and three flag bytes, then creation and modification times
    // of 4 bytes each in version 0 and 8 in version 1, so the timescale lies at payload offset 12
    // or 20. A zero timescale is refused because later tick conversions divide by it.
    Mp4Reader reader(payload);
    const uint8_t version = reader.u8();
    reader.skip(3 + (version == 1 ? 16 : 8));
    const uint32_t timescale = reader.u32();
    if (reader.failed() || timescale == 0) {
        return std::nullopt;
    }
    return timescale;
}

// tkhd begins like mvhd, so the track id lies at the same offset 12 or 20; an id of 0 is refused.
std::optional<uint32_t> ReadTrackId(std::span<const uint8_t> tkhdPayload) {
    Mp4Reader reader(tkhdPayload);
    const uint8_t version = reader.u8();
    reader.skip(3 + (version == 1 ? 16 : 8));
    const uint32_t trackId = reader.u32();
    if (reader.failed() || trackId == 0) {
        return std::nullopt;
    }
    return trackId;
}

// Returns the first trex whose track id matches. A trex too short for all five fields is passed
// over rather than ending the search, and no match makes ReadTrack refuse the track.
std::optional<Mp4TrackDefaults> ReadTrex(const std::vector<Mp4Box>& mvexChildren,
                                         uint32_t trackId) {
    for (const Mp4Box& box : mvexChildren) {
        if (box.type != Mp4Type("trex")) {
            continue;
        }
        Mp4Reader reader(box.payload);
        reader.skip(4);  // version and flags
        Mp4TrackDefaults defaults;
        defaults.trackId = reader.u32();
        defaults.sampleDescriptionIndex = reader.u32();
        defaults.sampleDuration = reader.u32();
        defaults.sampleSize = reader.u32();
        defaults.sampleFlags = reader.u32();
        if (!reader.failed() && defaults.trackId == trackId) {
            return defaults;
        }
    }
    return std::nullopt;
}

// hdlr holds version and flags, then a 4-byte pre-defined field, so the handler type is read at
// offset 8. 0 stands for a missing or short box, which the moov builder treats as not sound.
uint32_t ReadHandlerType(const std::vector<Mp4Box>& mdiaChildren) {
    const Mp4Box* hdlr = FindMp4Box(mdiaChildren, Mp4Type("hdlr"));
    if (hdlr == nullptr) {
        return 0;
    }
    Mp4Reader reader(hdlr->payload);
    reader.skip(8);  // version, flags, pre-defined
    const uint32_t type = reader.u32();
    return reader.failed() ? 0 : type;
}

// Only the simple case is understood: one edit that plays the media from
// some point on. Anything else describes a timeline the fragments may not
// have, and is dropped as before.
uint64_t ReadEditMediaTime(const std::vector<Mp4Box>& trakChildren) {
    const Mp4Box* edts = FindMp4Box(trakChildren, Mp4Type("edts"));
    const auto edtsChildren = edts ? SplitMp4Boxes(edts->payload) : std::nullopt;
    const Mp4Box* elst = edtsChildren ? FindMp4Box(*edtsChildren, Mp4Type("elst")) : nullptr;
    if (elst == nullptr) {
        return 0;
    }
    Mp4Reader reader(elst->payload);
    const uint8_t version = reader.u8();
    reader.skip(3);
    // An edit list with no entries, or with more than one, is not the simple case and gives 0.
    if (reader.u32() != 1) {
        return 0;
    }
    reader.skip(version == 1 ? 8 : 4);  // segment duration
    // A version 0 media time is a signed 32-bit field, so 0xFFFFFFFF reads as -1, the mark of an
    // empty edit, and like any negative value it gives 0.
    const int64_t mediaTime =
        version == 1 ? static_cast<int64_t>(reader.u64()) : static_cast<int32_t>(reader.u32());
    return reader.failed() || mediaTime < 0 ? 0 : static_cast<uint64_t>(mediaTime);
}

// A missing tkhd, mdia or mdhd, a bad timescale or id, or no matching trex fails the track; the
// handler type and edit time fall back to 0 instead.
std::optional<Mp4FragmentedTrackInfo> ReadTrack(const Mp4Box& trakBox,
                                                const std::vector<Mp4Box>& mvexChildren) {
    const auto trak = SplitMp4Boxes(trakBox.payload);
    if (!trak) {
        return std::nullopt;
    }
    const Mp4Box* tkhd = FindMp4Box(*trak, Mp4Type("tkhd"));
    const Mp4Box* mdia = FindMp4Box(*trak, Mp4Type("mdia"));
    if (tkhd == nullptr || mdia == nullptr) {
        return std::nullopt;
    }
    const auto mdiaChildren = SplitMp4Boxes(mdia->payload);
    const Mp4Box* mdhd = mdiaChildren ? FindMp4Box(*mdiaChildren, Mp4Type("mdhd")) : nullptr;
    if (mdhd == nullptr) {
        return std::nullopt;
    }
    const auto mediaTimescale = ReadTimescale(mdhd->payload);
    const auto trackId = ReadTrackId(tkhd->payload);
    if (!mediaTimescale || !trackId) {
        return std::nullopt;
    }
    const auto defaults = ReadTrex(mvexChildren, *trackId);
    if (!defaults) {
        return std::nullopt;
    }
    return Mp4FragmentedTrackInfo{*mediaTimescale, ReadHandlerType(*mdiaChildren),
                                  ReadEditMediaTime(*trak), *defaults};
}

}  // namespace

std::optional<Mp4FragmentedMoovInfo> ReadFragmentedMoov(std::span<const uint8_t> moov) {
    const auto top = SplitMp4Boxes(moov);
    // Only a span holding exactly one top-level box, the moov itself, is accepted;
    // BuildRegularMoov later dereferences the same split and relies on this.
    if (!top || top->size() != 1 || top->front().type != Mp4Type("moov")) {
        return std::nullopt;
    }
    const auto children = SplitMp4Boxes(top->front().payload);
    if (!children) {
        return std::nullopt;
    }
    // Both track-count limits are checked before any trak is read.
    const size_t trakCount = CountMp4Boxes(*children, Mp4Type("trak"));
    const Mp4Box* mvhd = FindMp4Box(*children, Mp4Type("mvhd"));
    const Mp4Box* mvex = FindMp4Box(*children, Mp4Type("mvex"));
    if (trakCount == 0 || trakCount > kMaxFragmentedTracks || mvhd == nullptr || mvex == nullptr) {
        return std::nullopt;
    }
    const auto mvexChildren = SplitMp4Boxes(mvex->payload);
    const auto movieTimescale = ReadTimescale(mvhd->payload);
    if (!mvexChildren || !movieTimescale) {
        return std::nullopt;
    }
    Mp4FragmentedMoovInfo info{*movieTimescale, {}};
    for (const Mp4Box& box : *children) {
        if (box.type != Mp4Type("trak")) {
            continue;
        }
        // One bad trak fails the whole moov, so info.tracks has exactly one entry per trak, in
        // trak order.
        auto track = ReadTrack(box, *mvexChildren);
        if (!track) {
            return std::nullopt;
        }
        // Fragments name their track by id: two alike could not be told apart.
        const bool duplicate =
            std::any_of(info.tracks.begin(), info.tracks.end(), [&](const auto& other) {
                return other.fragmentDefaults.trackId == track->fragmentDefaults.trackId;
            });
        if (duplicate) {
            return std::nullopt;
        }
        info.tracks.push_back(*track);
    }
    return info;
}

}  // namespace kestrelia
