#include "mp4/fragmented_mp4_layout.h"

#include <utility>

#include "mp4/mp4_box.h"
#include "mp4/mp4_bytes.h"
#include "mp4/mp4_fragment_parser.h"
#include "mp4/mp4_fragmented_moov.h"

namespace kestrelia {
namespace {

// moov and moof boxes hold tables, not media; anything larger is damage.
constexpr uint64_t kMaxIndexBoxBytes = 256u << 20;

struct TopLevelBox {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The boxes at the top of the file, up to the first one that does not fit
// in it: a box cut short by a full disk or a crash ends the usable part.
std::vector<TopLevelBox> ReadTopLevelBoxes(ByteSource& file, uint64_t fileSize,
                                           uint64_t& usableLength) {
    std::vector<TopLevelBox> boxes;
    uint64_t offset = 0;
    std::vector<uint8_t> header(16);
    while (fileSize - offset >= 8) {
        header.resize(fileSize - offset >= 16 ? 16 : 8);
        if (!file.readAt(offset, header)) {
            break;
        }
        const auto box = ReadMp4BoxHeader(header, fileSize - offset);
        if (!box) {
            break;
        }
        boxes.push_back(TopLevelBox{box->type, offset, box->size});
        offset += box->size;
    }
    usableLength = offset;
    return boxes;
}

std::optional<std::vector<uint8_t>> ReadBox(ByteSource& file, const TopLevelBox& box) {
    if (box.size > kMaxIndexBoxBytes) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(box.size);
    if (!file.readAt(box.offset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<FragmentedMp4Layout> ReadFragmentedMp4Layout(ByteSource& file) {
    const std::optional<uint64_t> fileSize = file.sizeBytes();
    if (!fileSize) {
        return std::nullopt;
    }
    FragmentedMp4Layout layout;
    const std::vector<TopLevelBox> boxes = ReadTopLevelBoxes(file, *fileSize, layout.usableLength);

    std::optional<Mp4FragmentedMoovInfo> info;
    std::vector<Mp4TrackDefaults> trackDefaults;
    std::vector<uint64_t> nextDecodeTimes;
    // Each fragment's data follows the previous one's: overlapping ones are
    // damage, and would let a small file list more samples than it holds.
    uint64_t dataFloor = 0;
    for (const TopLevelBox& box : boxes) {
        if (box.type == Mp4Type("moov") && !info) {
            auto moov = ReadBox(file, box);
            info = moov ? ReadFragmentedMoov(*moov) : std::nullopt;
            if (!info) {
                return std::nullopt;
            }
            layout.initMoovOffset = box.offset;
            layout.initMoov = std::move(*moov);
            for (const Mp4FragmentedTrackInfo& track : info->tracks) {
                trackDefaults.push_back(track.fragmentDefaults);
            }
            layout.tracks.resize(trackDefaults.size());
            nextDecodeTimes.assign(trackDefaults.size(), 0);
        } else if (box.type == Mp4Type("moof")) {
            auto moof = info ? ReadBox(file, box) : std::nullopt;
            // The previous fragment's data running into this moof is damage:
            // were this fragment cut off as torn, that data would point past
            // the end, into whatever is written there next.
            if (!moof || box.offset < dataFloor) {
                return std::nullopt;
            }
            std::vector<std::pair<size_t, size_t>> sizesBefore;  // samples, chunks
            for (const Mp4SampleTable& table : layout.tracks) {
                sizesBefore.emplace_back(table.samples.size(), table.chunks.size());
            }
            const auto data =
                AppendMp4Fragment(*moof, box.offset, trackDefaults, layout.tracks, nextDecodeTimes);
            if (!data || data->begin < dataFloor) {
                return std::nullopt;
            }
            dataFloor = data->end;
            if (data->end > layout.usableLength) {
                // Only the last whole box can be a fragment whose mdat was cut
                // short; anything else pointing past the end is damage, and
                // cutting it off would destroy good data.
                const uint64_t moofEnd = box.offset + box.size;
                if (moofEnd != layout.usableLength || data->begin < moofEnd) {
                    return std::nullopt;
                }
                for (size_t i = 0; i < layout.tracks.size(); ++i) {
                    layout.tracks[i].samples.resize(sizesBefore[i].first);
                    layout.tracks[i].chunks.resize(sizesBefore[i].second);
                }
                layout.usableLength = box.offset;
                break;
            }
        }
    }
    if (!info) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace kestrelia
