#pragma once

#include "win32/imagery/gdiplus_handles.h"

namespace kestrelia {

// Decodes the resource `resourceId` of custom type "PNG" in `instance` into a
// GDI+ bitmap. Returns nullptr when the resource is missing or empty, memory
// for its copy cannot be had, or GDI+ cannot decode it. GDI+ must be started.
GdipBitmapPtr LoadPictureResource(HINSTANCE instance, WORD resourceId);

}  // namespace kestrelia
