/*
 * Splits a byte buffer into consecutive MP4 boxes without copying, so each box's spans point into
 * the caller's buffer, which must outlive them. It also finds or counts boxes in that list by
 * their four-byte type.
 */
#include "capture/mp4_box.h"

#include <algorithm>

#include "capture/mp4_bytes.h"

namespace kestrelia {

std::optional<std::vector<Mp4Box>> SplitMp4Boxes(std::span<const uint8_t> bytes) {
    std::vector<Mp4Box> boxes;
    size_t position = 0;
    while (position < bytes.size()) {
        Mp4Reader header(bytes.subspan(position));
        uint64_t size = header.u32();
        const uint32_t type = header.u32();
        size_t headerSize = 8;
        // A size of 1 means a 64-bit size follows the type: a 24-byte box of this kind has a
        // 16-byte header and an 8-byte payload.
        if (size == 1) {
            size = header.u64();
            headerSize = 16;
        } else if (size == 0) {
            size = bytes.size() - position;  // runs to the end of its container
        }
        // The size must cover its own header and fit in the bytes still left, and a failed header
        // read also rejects the whole buffer.
        if (header.failed() || size < headerSize || size > bytes.size() - position) {
            return std::nullopt;
        }
        const std::span<const uint8_t> whole = bytes.subspan(position, size);
        boxes.push_back(Mp4Box{type, whole, whole.subspan(headerSize)});
        position += size;
    }
    return boxes;
}

const Mp4Box* FindMp4Box(const std::vector<Mp4Box>& boxes, uint32_t type) {
    const auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [type](const Mp4Box& box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

size_t CountMp4Boxes(const std::vector<Mp4Box>& boxes, uint32_t type) {
    return std::count_if(boxes.begin(), boxes.end(),
                         [type](const Mp4Box& box) { return box.type == type; });
}

}  // namespace kestrelia
