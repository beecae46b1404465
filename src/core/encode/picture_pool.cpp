/*
 * Allocates a recording's converted pictures, each one heap block holding the luma plane followed
 * by its chroma, and records where each plane starts.
 */
#include "core/encode/picture_pool.h"

#include <cstddef>
#include <new>

namespace kestrelia {

bool PicturePool::allocate(int32_t count, int32_t width, int32_t height, ChromaLayout layout) {
    release();
    // Odd sides are refused: 4:2:0 chroma covers whole 2x2 blocks.
    if (count <= 0 || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        return false;
    }
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Chroma adds half the luma size: 1920x1080 gives 2,073,600 luma bytes and 3,110,400 in all.
    const size_t pictureBytes = lumaBytes + lumaBytes / 2;
    for (int32_t i = 0; i < count; ++i) {
        // Default-initialised on purpose: zeroing would map every page in.
        std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[pictureBytes]);
        // A failed block frees every earlier one, so the pool is empty after false.
        if (!memory) {
            release();
            return false;
        }
        YuvPicture picture{.luma = memory.get(),
                           .lumaStrideBytes = width,
                           .cb = memory.get() + lumaBytes,
                           .cr = nullptr,
                           .chromaStrideBytes = width,
                           .layout = layout,
                           .width = width,
                           .height = height};
        if (layout == ChromaLayout::Interleaved) {
            picture.cr = picture.cb + 1;
        } else {
            // Planar Cb has half-width rows and lumaBytes / 4 bytes, with Cr right after it.
            picture.chromaStrideBytes = width / 2;
            picture.cr = picture.cb + lumaBytes / 4;
        }
        memory_.push_back(std::move(memory));
        pictures_.push_back(picture);
    }
    return true;
}

void PicturePool::release() {
    pictures_.clear();
    memory_.clear();
}

}  // namespace kestrelia
