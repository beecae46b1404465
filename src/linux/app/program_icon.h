#pragma once

#include <QIcon>

namespace kestrelia {

// The program's icon, built into it: the window's and the tray's.
QIcon ProgramIcon();

}  // namespace kestrelia
