#pragma once

#include <QPixmap>
#include <QStringList>

#include <array>

#include "core/app/button_images.h"

namespace kestrelia {

// The eleven rendered button images, indexed by ButtonImage. A null pixmap
// stands for a picture that could not be loaded.
using ButtonPixmaps = std::array<QPixmap, kButtonImageSet.size()>;

// Renders every image from "<pictureId>.png", taken from the first folder
// that holds a readable one.
ButtonPixmaps LoadButtonPixmaps(const QStringList& folders);

// The pictures built into the program first, then beside the executable and
// in the installation's share folder.
QStringList DefaultPictureFolders();

}  // namespace kestrelia
