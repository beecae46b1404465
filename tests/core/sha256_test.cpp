/*
 * Checks the incremental Sha256 hasher against fixed digests, and ParseSha256Hex against
 * well-formed and malformed texts. Each message goes through update in pieces of several sizes
 * before finish, so the digest must not depend on where the pieces are cut.
 */
#include "core/update/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrelia {
namespace {

// Two lowercase digits per byte, high nibble first, so a byte 0xba gives "ba".
std::string Hex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

TEST(Sha256, MatchesTheStandardVectorsHoweverTheInputIsCut) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 10));
        // The sizes are one byte at a time, one short of a 64-byte block, exactly one block, and
        // 64 blocks plus one byte. The empty message makes no update call at all, so finish alone
        // must produce its digest.
        for (const size_t pieceBytes : {size_t{1}, size_t{63}, size_t{64}, size_t{4097}}) {
            Sha256 hash;
            for (size_t at = 0; at < c.message.size(); at += pieceBytes) {
                const std::string piece = c.message.substr(at, pieceBytes);
                hash.update(piece.data(), piece.size());
            }
            EXPECT_EQ(Hex(hash.finish()), c.digest) << pieceBytes;
        }
    }
}

TEST(ParseSha256Hex, TakesExactlySixtyFourHexDigitsOfEitherCase) {
    const std::string good = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015ad";
    const std::optional<Sha256Digest> parsed = ParseSha256Hex(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Hex(*parsed), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string spaced = good;
    spaced[0] = ' ';
    std::string notHex = good;
    notHex[0] = 'g';
    // Rejected texts: empty, 63 or 65 digits, a non-hex letter, a leading space, and 64 NUL
    // characters that have the right length but are not digits.
    for (const std::string& bad :
         {std::string(), good.substr(1), good + "0", notHex, spaced, std::string(64, '\0')}) {
        EXPECT_FALSE(ParseSha256Hex(bad)) << bad;
    }
}

}  // namespace
}  // namespace kestrelia
