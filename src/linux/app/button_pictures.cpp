#include "app/button_pictures.h"

#include <QCoreApplication>
#include <QImage>

#include "app/button_tile_renderer.h"

namespace kestrelia {

namespace {

QImage LoadPicture(const QStringList& folders, uint16_t pictureId) {
    for (const QString& folder : folders) {
        QImage picture(folder + QLatin1Char('/') + QString::number(pictureId) +
                       QStringLiteral(".png"));
        if (!picture.isNull()) {
            return picture;
        }
    }
    return {};
}

}  // namespace

ButtonPixmaps LoadButtonPixmaps(const QStringList& folders) {
    ButtonPixmaps pixmaps;
    for (const ButtonImageSource& source : kButtonImageSet) {
        const QImage picture = LoadPicture(folders, source.pictureId);
        if (!picture.isNull()) {
            pixmaps[static_cast<size_t>(source.image)] =
                QPixmap::fromImage(RenderButtonTile(picture, source.opacity));
        }
    }
    return pixmaps;
}

QStringList DefaultPictureFolders() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {QStringLiteral(":/kestrelia/png"), programFolder + QStringLiteral("/png"),
            programFolder + QStringLiteral("/../share/kestrelia/png")};
}

}  // namespace kestrelia
