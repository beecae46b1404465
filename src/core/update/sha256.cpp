/*
 * Computes SHA-256 in pieces: update buffers input into a 64-byte block and compresses each full
 * block into the eight-word state. finish pads the message with a marker byte, zeros and the
 * big-endian bit count, then writes the state out big-endian. ParseSha256Hex turns a 64-digit hex
 * string into the same digest type, so an expected checksum can be compared with a computed one.
 */
#include "core/update/sha256.h"

#include <algorithm>
#include <cstring>

namespace kestrelia {

namespace {

// The standard's 64 round constants, read one per round in compressBlock.
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Callers pass only shifts between 2 and 25, so neither shift here is by 32.
constexpr uint32_t RotateRight(uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

// -1 marks a byte that is not a hex digit; ParseSha256Hex then rejects the whole string.
int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::update(const void* data, size_t sizeBytes) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    totalBytes_ += sizeBytes;
    while (sizeBytes > 0) {
        // Each pass copies as much as still fits in the pending block; e.g. 100 bytes into an
        // empty buffer fill 64, compress them, and leave 36 pending.
        const size_t taken = std::min(sizeBytes, pending_.size() - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, bytes, taken);
        pendingBytes_ += taken;
        bytes += taken;
        sizeBytes -= taken;
        if (pendingBytes_ == pending_.size()) {
            compressBlock(pending_.data());
            pendingBytes_ = 0;
        }
    }
}

Sha256Digest Sha256::finish() {
    // Read before padding, because the padding goes through update, which also grows totalBytes_.
    const uint64_t totalBits = totalBytes_ * 8;
    const uint8_t marker = 0x80;
    update(&marker, 1);
    const uint8_t zero = 0;
    // Zeros run until 56 bytes are pending, leaving room for the 8 length bytes; e.g. after 60
    // bytes the marker makes 61, zeros fill to 64 and compress, then 56 more zeros follow.
    while (pendingBytes_ != 56) {
        update(&zero, 1);
    }
    std::array<uint8_t, 8> length{};
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<uint8_t>(totalBits >> (56 - 8 * i));
    }
    // These 8 bytes complete the block, so update compresses it and pendingBytes_ ends at 0.
    update(length.data(), length.size());

    Sha256Digest digest{};
    // Each state word becomes four digest bytes, most significant first.
    for (size_t i = 0; i < state_.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            digest[i * 4 + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
        }
    }
    return digest;
}

void Sha256::compressBlock(const uint8_t* block) {
    std::array<uint32_t, 64> schedule{};
    // The first 16 schedule words are the block read as big-endian 32-bit words; the rest are
    // expanded from earlier words.
    for (int i = 0; i < 16; ++i) {
        schedule[i] = uint32_t{block[i * 4]} << 24 | uint32_t{block[i * 4 + 1]} << 16 |
                      uint32_t{block[i * 4 + 2]} << 8 | uint32_t{block[i * 4 + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(schedule[i - 15], 7) ^ RotateRight(schedule[i - 15], 18) ^
                            (schedule[i - 15] >> 3);
        const uint32_t s1 = RotateRight(schedule[i - 2], 17) ^ RotateRight(schedule[i - 2], 19) ^
                            (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + schedule[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the previous state, not put in its place, which chains each
    // block to the ones before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

std::optional<Sha256Digest> ParseSha256Hex(std::string_view hex) {
    Sha256Digest digest{};
    // The length is checked first, so any string that is not exactly 64 bytes fails without being
    // scanned.
    if (hex.size() != digest.size() * 2) {
        return std::nullopt;
    }
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = HexDigitValue(hex[i * 2]);
        const int low = HexDigitValue(hex[i * 2 + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The high digit comes first: "a5" gives 0xA5.
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return digest;
}

}  // namespace kestrelia
