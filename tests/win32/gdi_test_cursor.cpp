/*
 * Builds a 32 x 32 monochrome cursor from PixelAt, packing each pixel into the AND and XOR planes
 * that CreateCursor takes, and destroys it with the object.
 */
#include "gdi_test_cursor.h"

#include <array>

namespace kestrelia::test_support {

namespace {

constexpr int64_t kClear = -1;
constexpr int64_t kWhite = 0xffffff;
constexpr int64_t kBlack = 0x000000;
// One bit per pixel: 32 / 8 = 4 bytes a row.
constexpr int32_t kBytesPerRow = GdiTestCursor::kSize / 8;

}  // namespace

int64_t GdiTestCursor::PixelAt(int32_t x, int32_t y) {
    // Only the top-left 24 x 20 is drawn; every pixel beyond column 23 or row 19 is clear.
    if (x >= 24 || y >= 20) {
        return kClear;
    }
    // Above row 10, columns 0 to 11 are white and 12 to 23 black; from row 10 down the two swap.
    return ((x < 12) != (y >= 10)) ? kWhite : kBlack;
}

GdiTestCursor::GdiTestCursor() {
    // Screen = (screen AND and-plane) XOR xor-plane: clear is 1/0, white
    // 0/1 and black 0/0. Rows are whole bytes, most significant bit first.
    std::array<BYTE, kBytesPerRow * kSize> andPlane{};
    std::array<BYTE, kBytesPerRow * kSize> xorPlane{};
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const size_t byte = static_cast<size_t>(y * kBytesPerRow + x / 8);
            // For x = 9 this is byte 1 of the row and bit 0x40.
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            const int64_t pixel = PixelAt(x, y);
            // Black sets neither bit, so both planes keep their zero there.
            if (pixel == kClear) {
                andPlane[byte] |= bit;
            } else if (pixel == kWhite) {
                xorPlane[byte] |= bit;
            }
        }
    }
    // cursor_ stays null if CreateCursor fails, which the destructor checks.
    cursor_ = CreateCursor(GetModuleHandleW(nullptr), kHotSpot.x, kHotSpot.y, kSize, kSize,
                           andPlane.data(), xorPlane.data());
}

GdiTestCursor::~GdiTestCursor() {
    if (cursor_ != nullptr) {
        DestroyCursor(cursor_);
    }
}

}  // namespace kestrelia::test_support
