#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

#include "core/app/main_layout.h"
#include "core/capture/capture_region.h"

namespace kestrelia {

inline QRect ToQRect(const ControlRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

inline ScreenRect ToScreenRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// The work area of the monitor a window is on: the screen without its
// panels. Empty when Qt knows no screen.
inline ScreenRect WorkAreaOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? ToScreenRect(screen->availableGeometry()) : ScreenRect{};
}

}  // namespace kestrelia
