#pragma once

#include <QMessageBox>

namespace kestrelia {

// Ctrl+C in the box puts its caption and text on the clipboard, as message
// boxes on Windows do, so that a reason for a failure can be passed on
// without retyping it.
void CopyTextOnCtrlC(QMessageBox& box);

}  // namespace kestrelia
