#pragma once

// MinGW-w64's <gdiplus.h> declares the flat API inside Gdiplus::DllExports;
// gdiplus/gdiplusflat.h cannot stand alone because its types come from here.
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>

#include <memory>

namespace kestrelia {

// Owning handles for GDI+ flat-API objects and the COM stream that feeds the
// decoder, so that every early return releases what was made before it.

struct GdipImageDeleter {
    void operator()(Gdiplus::GpImage* image) const { Gdiplus::DllExports::GdipDisposeImage(image); }
};
struct GdipGraphicsDeleter {
    void operator()(Gdiplus::GpGraphics* graphics) const {
        Gdiplus::DllExports::GdipDeleteGraphics(graphics);
    }
};
struct GdipBrushDeleter {
    void operator()(Gdiplus::GpBrush* brush) const { Gdiplus::DllExports::GdipDeleteBrush(brush); }
};
struct GdipPathDeleter {
    void operator()(Gdiplus::GpPath* path) const { Gdiplus::DllExports::GdipDeletePath(path); }
};
struct GdipImageAttributesDeleter {
    void operator()(Gdiplus::GpImageAttributes* attributes) const {
        Gdiplus::DllExports::GdipDisposeImageAttributes(attributes);
    }
};
struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};

using GdipBitmapPtr = std::unique_ptr<Gdiplus::GpBitmap, GdipImageDeleter>;
using GdipGraphicsPtr = std::unique_ptr<Gdiplus::GpGraphics, GdipGraphicsDeleter>;
using GdipSolidFillPtr = std::unique_ptr<Gdiplus::GpSolidFill, GdipBrushDeleter>;
using GdipPathPtr = std::unique_ptr<Gdiplus::GpPath, GdipPathDeleter>;
using GdipImageAttributesPtr =
    std::unique_ptr<Gdiplus::GpImageAttributes, GdipImageAttributesDeleter>;
using StreamPtr = std::unique_ptr<IStream, ComReleaser>;

}  // namespace kestrelia
