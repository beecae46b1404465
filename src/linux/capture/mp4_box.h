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

// The boxes that make up bytes, end to end. Nothing when a size does not fit,
// so that a damaged container is never half understood.
std::optional<std::vector<Mp4Box>> SplitMp4Boxes(std::span<const uint8_t> bytes);

// The first box of that type, or null.
const Mp4Box* FindMp4Box(const std::vector<Mp4Box>& boxes, uint32_t type);

// How many boxes of that type there are.
size_t CountMp4Boxes(const std::vector<Mp4Box>& boxes, uint32_t type);

}  // namespace kestrelia
