#pragma once

#include <QSize>

namespace kestrelia {

// The size to fix a secondary window's inside at, so that with the window
// manager's frame the whole window has the Windows program's outer size;
// never smaller than its controls need.
QSize FixedDialogInnerSize(QSize outerPx, QSize frameExtraPx, QSize neededPx);

}  // namespace kestrelia
