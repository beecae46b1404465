#pragma once

#include <QFont>

#include "core/app/main_layout.h"

namespace kestrelia {

// The window's font for one use: "Segoe UI" where installed, otherwise the
// desktop's general font family, at the layout's pixel height and weight.
QFont UiQFont(UiFont font);

}  // namespace kestrelia
