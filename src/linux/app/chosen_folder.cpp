#include "linux/app/chosen_folder.h"

#include <QFileInfo>

#include "linux/widgets/qt_text.h"

namespace kestrelia {

FolderChoice ChosenFolder(const QString& folder) {
    // A name with U+FFFD that is a folder was spelt so on disk; a folder
    // that is merely gone is made again when the recording starts.
    const bool replaced = folder.contains(QChar::ReplacementCharacter);
    return FolderChoice{FromQString(folder), replaced && !QFileInfo(folder).isDir()};
}

}  // namespace kestrelia
