/*
 * Converts layout rectangles to Qt's and back; a ScreenRect's right is one past its last pixel:
 * left 10, width 5 gives 15.
 */
#pragma once

#include <QRect>

#include "app/main_layout.h"
#include "capture/capture_region.h"

namespace kestrelia {

inline QRect ToQRect(const ControlRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

inline ScreenRect ToScreenRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

}  // namespace kestrelia
