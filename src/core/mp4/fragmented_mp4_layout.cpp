#include "core/mp4/fragmented_mp4_layout.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_fragment_parser.h"
#include "core/mp4/mp4_fragmented_moov.h"

namespace kestrelia {
namespace {

// moov and moof boxes hold tables, not media; anything larger is damage.
constexpr uint64_t kMaxIndexBoxBytes = 256u << 20;
constexpr uint64_t kCompressionSlackBytes = 1u << 20;
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

struct TableMark {
    size_t samples = 0;
    size_t chunks = 0;
    uint32_t lastDuration = 0;
};

struct TopLevelBox {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The boxes at the top of the file one after another, up to the first one
// that does not fit in it: a box cut short by a full disk or a crash ends
// the usable part. Read as they are walked, so that a file of millions of
// boxes is never held as a list of them. A header that cannot be read ends
// the walk too, but as a failure: taken for the end of the file, it would
// have the finish cut off every fragment after it.
class TopLevelBoxes {
  public:
    TopLevelBoxes(ByteSource& file, uint64_t fileSize) : file_(file), fileSize_(fileSize) {}

    std::optional<TopLevelBox> next() {
        if (fileSize_ - offset_ < 8) {
            return std::nullopt;
        }
        header_.resize(fileSize_ - offset_ >= 16 ? 16 : 8);
        if (!file_.readAt(offset_, header_)) {
            readFailed_ = true;
            return std::nullopt;
        }
        const auto box = ReadMp4BoxHeader(header_, fileSize_ - offset_);
        if (!box) {
            return std::nullopt;
        }
        const TopLevelBox found{box->type, offset_, box->size};
        offset_ += box->size;
        return found;
    }

    // The end of the last box walked.
    uint64_t end() const { return offset_; }
    bool readFailed() const { return readFailed_; }

  private:
    ByteSource& file_;
    uint64_t fileSize_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> header_;
    bool readFailed_ = false;
};

// The end of the file's last whole box; nothing past the bound on boxes.
std::optional<uint64_t> UsableLength(ByteSource& file, uint64_t fileSize, uint64_t maxBoxes) {
    TopLevelBoxes boxes(file, fileSize);
    for (uint64_t count = 0; boxes.next(); ++count) {
        if (count == maxBoxes) {
            return std::nullopt;
        }
    }
    if (boxes.readFailed()) {
        return std::nullopt;
    }
    return boxes.end();
}

// Reads a moov or moof whole, and takes its bytes from what the file may
// claim: a box lying in a hole reads as zeros, at no cost to the file.
std::optional<std::vector<uint8_t>> ReadBox(ByteSource& file, const TopLevelBox& box,
                                            uint64_t& claimableBytes) {
    if (box.size > kMaxIndexBoxBytes || box.size > claimableBytes) {
        return std::nullopt;
    }
    claimableBytes -= box.size;
    std::vector<uint8_t> bytes(box.size);
    if (!file.readAt(box.offset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

uint64_t ClaimableBytes(ByteSource& file, uint64_t fileSize, const Mp4LayoutBounds& bounds) {
    if (!bounds.claimsWithinAllocated) {
        return kUnbounded;
    }
    const uint64_t allocated = std::min(file.allocatedBytes().value_or(fileSize), kUnbounded / 4);
    return 2 * allocated + kCompressionSlackBytes;
}

Mp4FragmentBudget SampleBudget(const Mp4FragmentedMoovInfo& info, const Mp4LayoutBounds& bounds) {
    Mp4FragmentBudget budget;
    for (const Mp4FragmentedTrackInfo& track : info.tracks) {
        budget.samplesLeft.push_back(track.handlerType == Mp4Type("soun")
                                         ? bounds.maxSoundSamples
                                         : bounds.maxPictureSamples);
    }
    return budget;
}

}  // namespace

Mp4LayoutBounds Mp4LayoutBounds::None() {
    Mp4LayoutBounds none;
    none.maxPictureSamples = kUnbounded;
    none.maxSoundSamples = kUnbounded;
    none.maxTopLevelBoxes = kUnbounded;
    none.claimsWithinAllocated = false;
    return none;
}

std::optional<FragmentedMp4Layout> ReadFragmentedMp4Layout(ByteSource& file,
                                                           const Mp4LayoutBounds& bounds) {
    const std::optional<uint64_t> fileSize = file.sizeBytes();
    if (!fileSize) {
        return std::nullopt;
    }
    FragmentedMp4Layout layout;
    const std::optional<uint64_t> usableLength =
        UsableLength(file, *fileSize, bounds.maxTopLevelBoxes);
    if (!usableLength) {
        return std::nullopt;
    }
    layout.usableLength = *usableLength;

    // Every byte read into memory, and every byte a sample claims, is taken
    // from this as the fragments are read.
    uint64_t claimableBytes = ClaimableBytes(file, *fileSize, bounds);
    std::optional<Mp4FragmentedMoovInfo> info;
    std::vector<Mp4TrackDefaults> trackDefaults;
    std::vector<uint64_t> nextDecodeTimes;
    Mp4FragmentBudget budget;
    // Each fragment's data follows the previous one's: overlapping ones are
    // damage, and would let a small file list more samples than it holds.
    uint64_t dataFloor = 0;
    TopLevelBoxes boxes(file, layout.usableLength);
    while (const std::optional<TopLevelBox> box = boxes.next()) {
        if (box->type == Mp4Type("moov") && !info) {
            auto moov = ReadBox(file, *box, claimableBytes);
            info = moov ? ReadFragmentedMoov(*moov) : std::nullopt;
            if (!info) {
                return std::nullopt;
            }
            layout.initMoovOffset = box->offset;
            layout.initMoov = std::move(*moov);
            for (const Mp4FragmentedTrackInfo& track : info->tracks) {
                trackDefaults.push_back(track.fragmentDefaults);
            }
            layout.tracks.resize(trackDefaults.size());
            nextDecodeTimes.assign(trackDefaults.size(), 0);
            budget = SampleBudget(*info, bounds);
        } else if (box->type == Mp4Type("moof")) {
            auto moof = info ? ReadBox(file, *box, claimableBytes) : std::nullopt;
            // The previous fragment's data running into this moof is damage:
            // were this fragment cut off as torn, that data would point past
            // the end, into whatever is written there next.
            if (!moof || box->offset < dataFloor) {
                return std::nullopt;
            }
            // The tables as they were, should this fragment turn out torn.
            std::vector<TableMark> before;
            for (const Mp4SampleTable& table : layout.tracks) {
                before.push_back({table.samples.size(), table.chunks.size(), table.lastDuration});
            }
            budget.sampleBytesLeft = claimableBytes;
            const auto data = AppendMp4Fragment(*moof, box->offset, trackDefaults, layout.tracks,
                                                nextDecodeTimes, &budget);
            claimableBytes = budget.sampleBytesLeft;
            if (!data || data->begin < dataFloor) {
                return std::nullopt;
            }
            dataFloor = data->end;
            if (data->end > layout.usableLength) {
                // Only the last whole box can be a fragment whose mdat was cut
                // short; anything else pointing past the end is damage, and
                // cutting it off would destroy good data.
                const uint64_t moofEnd = box->offset + box->size;
                if (moofEnd != layout.usableLength || data->begin < moofEnd) {
                    return std::nullopt;
                }
                for (size_t i = 0; i < layout.tracks.size(); ++i) {
                    layout.tracks[i].samples.resize(before[i].samples);
                    layout.tracks[i].chunks.resize(before[i].chunks);
                    layout.tracks[i].lastDuration = before[i].lastDuration;
                }
                layout.usableLength = box->offset;
                break;
            }
        }
    }
    if (!info || boxes.readFailed()) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace kestrelia
