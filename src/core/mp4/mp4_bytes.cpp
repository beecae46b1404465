/*
 * Holds the out-of-line parts of the big-endian reader and writer. In the reader, the bounds check
 * sets a failure flag that stays set. In the writer, beginBox records where a box starts and
 * writes a zero size, and endBox pops the innermost start and writes the real size there. Each
 * beginBox needs a matching endBox, innermost first.
 */
#include "core/mp4/mp4_bytes.h"

namespace kestrelia {

void Mp4Reader::skip(size_t count) {
    if (failed_ || count > bytes_.size() - position_) {
        failed_ = true;
        return;
    }
    position_ += count;
}

uint64_t Mp4Reader::take(size_t count) {
    // Comparing count with the bytes left, rather than position plus count, cannot overflow; once
    // failed, every read returns 0.
    if (failed_ || count > bytes_.size() - position_) {
        failed_ = true;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes_[position_ + i];
    }
    position_ += count;
    return value;
}

void Mp4Writer::put(uint64_t value, int byteCount) {
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8) {
        bytes_.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void Mp4Writer::beginBox(uint32_t type) {
    openBoxes_.push_back(bytes_.size());
    u32(0);  // size, filled in by endBox
    u32(type);
}

void Mp4Writer::beginFullBox(uint32_t type, uint8_t version, uint32_t flags) {
    beginBox(type);
    u8(version);
    u24(flags);
}

void Mp4Writer::endBox() {
    const size_t start = openBoxes_.back();
    openBoxes_.pop_back();
    // Boxes built here are tables of a track and stay far below 4 GiB.
    const auto size = static_cast<uint32_t>(bytes_.size() - start);
    for (int i = 0; i < 4; ++i) {
        bytes_[start + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    }
}

}  // namespace kestrelia
