/*
 * Keeps the file as a logical size plus a list of extents, so holes cost no memory. readAt
 * zero-fills, then copies each overlapping extent in list order, so later writes win. writeAt and
 * flush log each call or return a one-shot failure. truncate trims extents and can also grow the
 * size without storage.
 */
#include "memory_byte_file.h"

#include <algorithm>
#include <utility>

namespace kestrelia::test_support {

MemoryByteFile::MemoryByteFile(std::vector<uint8_t> bytes) : size_(bytes.size()) {
    // The whole vector becomes one extent, so initial bytes take memory even when they are zero.
    extents_.push_back(Extent{0, std::move(bytes)});
}

void MemoryByteFile::place(uint64_t offset, std::span<const uint8_t> bytes) {
    extents_.push_back(Extent{offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    size_ = std::max(size_, offset + bytes.size());
}

std::optional<uint64_t> MemoryByteFile::allocatedBytes() {
    uint64_t total = 0;
    for (const Extent& extent : extents_) {
        total += extent.bytes.size();
    }
    // Overlapping extents are counted twice, so the sum is capped at the size; two 10-byte writes
    // at 0 in a 10-byte file give 20, reported as 10.
    return std::min(total, size_);
}

bool MemoryByteFile::readAt(uint64_t offset, std::span<uint8_t> bytes) {
    // Subtracting avoids overflow in offset plus length; a read that runs past the end fails
    // whole.
    if (offset > size_ || bytes.size() > size_ - offset) {
        return false;
    }
    std::fill(bytes.begin(), bytes.end(), 0);
    const uint64_t end = offset + bytes.size();
    for (const Extent& extent : extents_) {
        // When an extent misses the range, from is not below to and the loop copies nothing.
        const uint64_t from = std::max(offset, extent.offset);
        const uint64_t to = std::min(end, extent.offset + extent.bytes.size());
        for (uint64_t at = from; at < to; ++at) {
            bytes[at - offset] = extent.bytes[at - extent.offset];
        }
    }
    return true;
}

CaptureError MemoryByteFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (failNextWrite) {
        // The exchange clears the failure, so only one call fails, with nothing logged or placed.
        return std::exchange(failNextWrite, std::nullopt).value();
    }
    writes.push_back(Write{offset, bytes.size()});
    place(offset, bytes);
    return CaptureError::Ok;
}

CaptureError MemoryByteFile::truncate(uint64_t lengthBytes) {
    truncations.push_back(lengthBytes);
    size_ = lengthBytes;
    for (Extent& extent : extents_) {
        // Cleared extents stay empty in the list, so growing the file later reads zeros there.
        if (extent.offset >= lengthBytes) {
            extent.bytes.clear();
        } else if (extent.offset + extent.bytes.size() > lengthBytes) {
            extent.bytes.resize(lengthBytes - extent.offset);
        }
    }
    return CaptureError::Ok;
}

CaptureError MemoryByteFile::flush() {
    if (failNextFlush) {
        return std::exchange(failNextFlush, std::nullopt).value();
    }
    ++flushes;
    return CaptureError::Ok;
}

std::vector<uint8_t> MemoryByteFile::contents() {
    std::vector<uint8_t> bytes(size_);
    readAt(0, bytes);
    return bytes;
}

}  // namespace kestrelia::test_support
