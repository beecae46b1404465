/*
 * Parses the box structure of an MP4 buffer. ReadMp4BoxHeader decodes one header against the room
 * left to its container's end, SplitMp4Boxes walks the buffer end to end with it, and FindMp4Box
 * and CountMp4Boxes search the resulting list. Each box is a span into the caller's bytes, so that
 * buffer must outlive the boxes.
 */
#include "core/mp4/mp4_box.h"

#include <algorithm>

#include "core/mp4/mp4_bytes.h"

namespace kestrelia {

std::optional<Mp4BoxHeader> ReadMp4BoxHeader(std::span<const uint8_t> bytes, uint64_t roomBytes) {
    Mp4Reader reader(bytes);
    Mp4BoxHeader header;
    header.size = reader.u32();
    header.type = reader.u32();
    header.headerSize = 8;
    // A short size of 1 means a 64-bit size follows the type, making the header 16 bytes.
    if (header.size == 1) {
        header.size = reader.u64();
        header.headerSize = 16;
    } else if (header.size == 0) {
        header.size = roomBytes;
    }
    // Rejecting sizes past the room means a later subspan of that size never runs off the buffer.
    if (reader.failed() || header.size < header.headerSize || header.size > roomBytes) {
        return std::nullopt;
    }
    return header;
}

std::optional<std::vector<Mp4Box>> SplitMp4Boxes(std::span<const uint8_t> bytes) {
    std::vector<Mp4Box> boxes;
    size_t position = 0;
    while (position < bytes.size()) {
        const size_t room = bytes.size() - position;
        // Passing the rest of the buffer as room keeps each box inside bytes: 20 bytes whose first
        // size is 24 fail.
        const auto header = ReadMp4BoxHeader(bytes.subspan(position), room);
        if (!header) {
            return std::nullopt;
        }
        const std::span<const uint8_t> whole = bytes.subspan(position, header->size);
        boxes.push_back(Mp4Box{header->type, whole, whole.subspan(header->headerSize)});
        // The size is at least 8, so the loop always advances and ends.
        position += header->size;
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
