#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrelia {

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 (FIPS 180-4), fed in pieces of any size as a download arrives.
class Sha256 {
  public:
    Sha256();
    void update(const void* data, size_t sizeBytes);
    // The digest of everything fed so far; the object is spent afterwards.
    Sha256Digest finish();

  private:
    void compressBlock(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingBytes_ = 0;
    uint64_t totalBytes_ = 0;
};

// Exactly 64 hexadecimal digits, either case; anything else is no digest.
std::optional<Sha256Digest> ParseSha256Hex(std::string_view hex);

}  // namespace kestrelia
