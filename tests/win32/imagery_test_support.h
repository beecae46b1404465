#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrelia {

// The 32-bit pixels of a bitmap, top row first, each as 0xAARRGGBB.
struct PixelGrid {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Copies the bitmap's pixels out with GetDIBits; nullopt when GDI refuses.
std::optional<PixelGrid> ReadPixels(HBITMAP bitmap);

inline uint8_t Alpha(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 24);
}
inline uint8_t Red(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 16);
}
inline uint8_t Green(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 8);
}
inline uint8_t Blue(uint32_t argb) {
    return static_cast<uint8_t>(argb);
}

// Sum of the absolute differences of the red, green and blue channels.
int ColourDistance(uint32_t a, uint32_t b);

}  // namespace kestrelia
