#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrelia {

// One box inside a buffer: whole is header and payload, as copied verbatim.
struct Mp4Box {
    uint32_t type = 0;
    std::span<const uint8_t> whole;
    std::span<const uint8_t> payload;
};

// A box's header: the 32-bit size and the type, then the 64-bit size when
// the short one is 1; a size of 0 runs to the end of the room the box has.
struct Mp4BoxHeader {
    uint32_t type = 0;
    uint64_t size = 0;  // header included
    uint64_t headerSize = 0;
};

// Reads the header at the start of bytes for a box with roomBytes left to
// its container's end. Nothing when the header is cut short or the size does
// not fit the room.
std::optional<Mp4BoxHeader> ReadMp4BoxHeader(std::span<const uint8_t> bytes, uint64_t roomBytes);

// The boxes that make up bytes, end to end. Nothing when a size does not fit,
// so that a damaged container is never half understood.
std::optional<std::vector<Mp4Box>> SplitMp4Boxes(std::span<const uint8_t> bytes);

// The first box of that type, or null.
const Mp4Box* FindMp4Box(const std::vector<Mp4Box>& boxes, uint32_t type);

// How many boxes of that type there are.
size_t CountMp4Boxes(const std::vector<Mp4Box>& boxes, uint32_t type);

}  // namespace kestrelia
