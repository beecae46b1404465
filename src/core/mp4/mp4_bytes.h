#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrelia {

// Box types as the 32-bit numbers they are stored as: Mp4Type("moov").
constexpr uint32_t Mp4Type(std::string_view fourCc) {
    return static_cast<uint32_t>(static_cast<uint8_t>(fourCc[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(fourCc[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(fourCc[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(fourCc[3]));
}

// Reads big-endian fields in order and remembers when it ran past the end, so
// that a parser checks once at the end instead of before every field.
class Mp4Reader {
  public:
    explicit Mp4Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u24() { return static_cast<uint32_t>(take(3)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }
    void skip(size_t count);

    bool failed() const { return failed_; }
    size_t position() const { return position_; }
    std::span<const uint8_t> rest() const {
        return bytes_.subspan(failed_ ? bytes_.size() : position_);
    }

  private:
    uint64_t take(size_t count);

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

// Builds boxes big-endian; beginBox and endBox nest and fill in the sizes.
class Mp4Writer {
  public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value) { put(value, 2); }
    void u24(uint32_t value) { put(value, 3); }
    void u32(uint32_t value) { put(value, 4); }
    void u64(uint64_t value) { put(value, 8); }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void bytes(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

    void beginBox(uint32_t type);
    // A full box: version and 24 bits of flags follow the type.
    void beginFullBox(uint32_t type, uint8_t version, uint32_t flags);
    void endBox();

    const std::vector<uint8_t>& data() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

  private:
    void put(uint64_t value, int byteCount);

    std::vector<uint8_t> bytes_;
    std::vector<size_t> openBoxes_;
};

}  // namespace kestrelia
