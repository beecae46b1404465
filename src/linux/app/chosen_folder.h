#pragma once

#include <QString>

#include "core/app/main_view.h"

namespace kestrelia {

// The folder as the chooser returned it. Qt hands file names over decoded
// from UTF-8, each byte that is not UTF-8 replaced by U+FFFD, so a folder
// whose name has such bytes comes back as a name that leads nowhere, or
// to another folder once it has been made: that is told, not taken.
FolderChoice ChosenFolder(const QString& folder);

}  // namespace kestrelia
