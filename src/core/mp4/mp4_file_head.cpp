#include "core/mp4/mp4_file_head.h"

#include <optional>
#include <vector>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_fragmented_moov.h"
#include "core/mp4/mp4_init_segment.h"

namespace kestrelia {
namespace {

// An ftyp lists a few brands, an initial moov a track or two; larger ones
// are none this program wrote or can finish.
constexpr uint64_t kMaxFtypBytes = 4096;
constexpr uint64_t kMaxMoovBytes = 1u << 20;
// The moov follows the ftyp in every fragmented file seen, at most after
// a free box or two.
constexpr int kMaxBoxesBeforeMoov = 8;

std::optional<std::vector<uint8_t>> ReadBoxAt(ByteSource& file, uint64_t offset, uint64_t size) {
    std::vector<uint8_t> bytes(size);
    if (!file.readAt(offset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

bool ListsWriterBrand(std::span<const uint8_t> ftyp, uint64_t headerSize) {
    Mp4Reader reader(ftyp.subspan(headerSize));
    reader.skip(8);  // major brand and minor version
    while (!reader.failed() && !reader.rest().empty()) {
        if (reader.u32() == Mp4Type(kWriterBrand)) {
            return !reader.failed();
        }
    }
    return false;
}

}  // namespace

Mp4FileHead ReadMp4FileHead(ByteSource& file) {
    Mp4FileHead head;
    const std::optional<uint64_t> fileSize = file.sizeBytes();
    if (!fileSize) {
        return head;
    }
    uint64_t offset = 0;
    std::vector<uint8_t> header(16);
    for (int index = 0; index <= kMaxBoxesBeforeMoov && *fileSize - offset >= 16; ++index) {
        if (!file.readAt(offset, header)) {
            break;
        }
        const auto box = ReadMp4BoxHeader(header, *fileSize - offset);
        if (!box || (index == 0 && box->type != Mp4Type("ftyp"))) {
            break;
        }
        if (box->type == Mp4Type("ftyp") && index == 0 && box->size <= kMaxFtypBytes) {
            const auto ftyp = ReadBoxAt(file, offset, box->size);
            head.writtenHere = ftyp && ListsWriterBrand(*ftyp, box->headerSize);
        } else if (box->type == Mp4Type("moov")) {
            const auto moov =
                box->size <= kMaxMoovBytes ? ReadBoxAt(file, offset, box->size) : std::nullopt;
            head.fragmented = moov && ReadFragmentedMoov(*moov).has_value();
            break;
        }
        offset += box->size;
    }
    return head;
}

}  // namespace kestrelia
