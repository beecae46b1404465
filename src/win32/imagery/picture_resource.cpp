#include "win32/imagery/picture_resource.h"

#include <cstring>
#include <span>
#include <utility>

namespace kestrelia {
namespace {

namespace gdip = Gdiplus::DllExports;

struct GlobalMemoryFreer {
    void operator()(HGLOBAL memory) const { GlobalFree(memory); }
};
using GlobalMemoryPtr = std::unique_ptr<void, GlobalMemoryFreer>;

// The bytes stay mapped for as long as the module is loaded.
std::span<const std::byte> FindPngResource(HINSTANCE instance, WORD resourceId) {
    HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), L"PNG");
    if (info == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(instance, info);
    const DWORD size = SizeofResource(instance, info);
    if (loaded == nullptr || size == 0) {
        return {};
    }
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) {
        return {};
    }
    return {static_cast<const std::byte*>(bytes), size};
}

// GDI+ wants a stream, and a stream over global memory needs movable memory
// of its own: resource memory is read-only and not a global handle.
GlobalMemoryPtr CopyToMovableMemory(std::span<const std::byte> bytes) {
    GlobalMemoryPtr memory(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!memory) {
        return nullptr;
    }
    void* destination = GlobalLock(memory.get());
    if (destination == nullptr) {
        return nullptr;
    }
    std::memcpy(destination, bytes.data(), bytes.size());
    GlobalUnlock(memory.get());
    return memory;
}

// On success the stream owns the memory and frees it on its last release.
StreamPtr OpenStreamOwning(GlobalMemoryPtr memory) {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, &stream))) {
        return nullptr;
    }
    memory.release();
    return StreamPtr(stream);
}

}  // namespace

GdipBitmapPtr LoadPictureResource(HINSTANCE instance, WORD resourceId) {
    const std::span<const std::byte> bytes = FindPngResource(instance, resourceId);
    if (bytes.empty()) {
        return nullptr;
    }
    GlobalMemoryPtr memory = CopyToMovableMemory(bytes);
    if (!memory) {
        return nullptr;
    }
    StreamPtr stream = OpenStreamOwning(std::move(memory));
    if (!stream) {
        return nullptr;
    }
    Gdiplus::GpBitmap* decoded = nullptr;
    const Gdiplus::GpStatus status = gdip::GdipCreateBitmapFromStream(stream.get(), &decoded);
    // The bitmap holds its own reference to the stream for as long as it needs
    // the bytes; ours is no longer wanted either way.
    stream.reset();
    GdipBitmapPtr picture(decoded);
    if (status != Gdiplus::Ok) {
        return nullptr;
    }
    return picture;
}

}  // namespace kestrelia
