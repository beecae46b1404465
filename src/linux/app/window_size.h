#pragma once

#include <QSize>

namespace kestrelia {

// The size to fix the window's inside (menu bar and controls) at, so that
// with the window manager's frame around it the whole window is 520 x 310
// like the Windows one; never smaller than the controls need.
QSize FixedInnerSize(QSize frameExtraPx, int menuBarHeightPx);

}  // namespace kestrelia
