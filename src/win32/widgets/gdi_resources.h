/*
 * Converts 0xRRGGBB colours to COLORREF, whose low byte holds red.
 */
#pragma once

#include <windows.h>

#include <cstdint>

#include "win32/imagery/gdi_handles.h"

namespace kestrelia {

constexpr COLORREF ToColorRef(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace kestrelia
