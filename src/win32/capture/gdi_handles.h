#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "core/capture/capture_region.h"

namespace kestrelia {

struct ScreenDcReleaser {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
// A DC from GetDC(nullptr): the whole screen.
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcReleaser>;

struct MemoryDcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Selects a bitmap into a DC for the lifetime of this object. Putting the
// previous bitmap back on the way out is what lets the bitmap be deleted:
// GDI refuses to delete a bitmap that is still selected.
class BitmapSelection {
  public:
    BitmapSelection(HDC dc, HBITMAP bitmap) : dc_(dc), previous_(SelectObject(dc, bitmap)) {}
    ~BitmapSelection() {
        if (selected()) {
            SelectObject(dc_, previous_);
        }
    }
    BitmapSelection(const BitmapSelection&) = delete;
    BitmapSelection& operator=(const BitmapSelection&) = delete;

    bool selected() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// What GetIconInfo reports about a cursor. It hands over fresh copies of the
// cursor's mask and colour bitmaps, which the caller must delete.
class CursorIconInfo {
  public:
    explicit CursorIconInfo(HCURSOR cursor) : loaded_(GetIconInfo(cursor, &info_) != FALSE) {}
    ~CursorIconInfo() {
        if (!loaded_) {
            return;
        }
        if (info_.hbmMask != nullptr) {
            DeleteObject(info_.hbmMask);
        }
        if (info_.hbmColor != nullptr) {
            DeleteObject(info_.hbmColor);
        }
    }
    CursorIconInfo(const CursorIconInfo&) = delete;
    CursorIconInfo& operator=(const CursorIconInfo&) = delete;

    bool loaded() const { return loaded_; }
    ScreenPoint hotSpot() const {
        return {static_cast<int32_t>(info_.xHotspot), static_cast<int32_t>(info_.yHotspot)};
    }

  private:
    ICONINFO info_{};
    bool loaded_;
};

}  // namespace kestrelia
