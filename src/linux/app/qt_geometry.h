#pragma once

#include <QRect>

#include "app/main_layout.h"

namespace kestrelia {

inline QRect ToQRect(const ControlRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace kestrelia
