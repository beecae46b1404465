#include "mp4/mp4_fragmented_moov.h"

#include "mp4/mp4_box.h"
#include "mp4/mp4_bytes.h"

namespace kestrelia {
namespace {

// mvhd and mdhd: the timescale follows the creation and modification times.
std::optional<uint32_t> ReadTimescale(std::span<const uint8_t> payload) {
    Mp4Reader reader(payload);
    const uint8_t version = reader.u8();
    reader.skip(3 + (version == 1 ? 16 : 8));
    const uint32_t timescale = reader.u32();
    if (reader.failed() || timescale == 0) {
        return std::nullopt;
    }
    return timescale;
}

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

}  // namespace

std::optional<Mp4FragmentedMoovInfo> ReadFragmentedMoov(std::span<const uint8_t> moov) {
    const auto top = SplitMp4Boxes(moov);
    if (!top || top->size() != 1 || top->front().type != Mp4Type("moov")) {
        return std::nullopt;
    }
    const auto children = SplitMp4Boxes(top->front().payload);
    if (!children || CountMp4Boxes(*children, Mp4Type("trak")) != 1) {
        return std::nullopt;
    }
    const Mp4Box* mvhd = FindMp4Box(*children, Mp4Type("mvhd"));
    const Mp4Box* mvex = FindMp4Box(*children, Mp4Type("mvex"));
    const auto trak = SplitMp4Boxes(FindMp4Box(*children, Mp4Type("trak"))->payload);
    if (mvhd == nullptr || mvex == nullptr || !trak) {
        return std::nullopt;
    }
    const Mp4Box* tkhd = FindMp4Box(*trak, Mp4Type("tkhd"));
    const Mp4Box* mdia = FindMp4Box(*trak, Mp4Type("mdia"));
    if (tkhd == nullptr || mdia == nullptr) {
        return std::nullopt;
    }
    const auto mdiaChildren = SplitMp4Boxes(mdia->payload);
    const Mp4Box* mdhd = mdiaChildren ? FindMp4Box(*mdiaChildren, Mp4Type("mdhd")) : nullptr;
    const auto mvexChildren = SplitMp4Boxes(mvex->payload);
    if (mdhd == nullptr || !mvexChildren) {
        return std::nullopt;
    }
    const auto movieTimescale = ReadTimescale(mvhd->payload);
    const auto mediaTimescale = ReadTimescale(mdhd->payload);
    const auto trackId = ReadTrackId(tkhd->payload);
    if (!movieTimescale || !mediaTimescale || !trackId) {
        return std::nullopt;
    }
    const auto defaults = ReadTrex(*mvexChildren, *trackId);
    if (!defaults) {
        return std::nullopt;
    }
    return Mp4FragmentedMoovInfo{*movieTimescale, *mediaTimescale, *defaults};
}

}  // namespace kestrelia
