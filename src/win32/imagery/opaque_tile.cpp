/*
 * Reads a tile's pixels into memory as top-down 32-bit rows, lays each pixel over the given
 * background with OverOpaqueBackground, and copies the result into a new DIB section of the same
 * size. Each failure returns nullptr and leaves nothing allocated.
 */
#include "win32/imagery/opaque_tile.h"

#include <cstring>
#include <vector>

#include "core/app/button_tile.h"

namespace kestrelia {
namespace {

// 32 bits a pixel, top row first: 0xAARRGGBB in memory order B, G, R, A.
BITMAPINFO TopDownFormat(int width, int height) {
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    // A negative height makes the rows run top to bottom, so row y from the top starts at pixels[y
    // * width]; a 48 x 48 tile gives 2304 entries.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    return format;
}

}  // namespace

HBITMAP ComposeTileOnBackground(HBITMAP tile, uint32_t backgroundRgb) {
    BITMAP info = {};
    if (tile == nullptr || GetObjectW(tile, sizeof(info), &info) != sizeof(info) ||
        info.bmWidth <= 0 || info.bmHeight <= 0) {
        return nullptr;
    }
    const int width = info.bmWidth;
    const int height = info.bmHeight;
    BITMAPINFO format = TopDownFormat(width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, tile, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // If fewer rows than the full height were copied, some pixels were never read, so no bitmap is
    // made.
    if (rows != height) {
        return nullptr;
    }
    for (uint32_t& pixel : pixels) {
        pixel = OverOpaqueBackground(pixel, backgroundRgb);
    }
    void* bits = nullptr;
    HBITMAP composed = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (composed == nullptr || bits == nullptr) {
        if (composed != nullptr) {
            DeleteObject(composed);
        }
        return nullptr;
    }
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
    return composed;
}

}  // namespace kestrelia
