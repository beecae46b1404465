/*
 * Loads the control window's button pictures from PNG files and renders each one into a rounded
 * tile sized for the screen's device pixels. LoadButtonPixmaps walks kButtonImageSet, finds each
 * picture through LoadPicture in folder order, renders it with RenderButtonTile and stores it at
 * the index of its ButtonImage. DefaultPictureFolders supplies the search order.
 */
#include "linux/app/button_pictures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include "core/app/dpi_scale.h"
#include "linux/app/button_tile_renderer.h"

namespace kestrelia {

namespace {

// The first folder holding a readable "<id>.png" wins. If no folder has one, the result is a null
// image, and that pixmap slot stays null.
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
    // Tiles are drawn for the screen's device pixels (QT_SCALE_FACTOR, a
    // scaled desktop), not stretched from 48 pixels when they are shown.
    const qreal pixelRatio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    const int tileSizePx = ScaleForDpi(kButtonCanvasSize, qRound(kBaseDpi * pixelRatio));
    ButtonPixmaps pixmaps;
    for (const ButtonImageSource& source : kButtonImageSet) {
        const QImage picture = LoadPicture(folders, source.pictureId);
        if (!picture.isNull()) {
            QPixmap pixmap =
                QPixmap::fromImage(RenderButtonTile(picture, source.opacity, tileSizePx));
            // Dividing by kButtonCanvasSize makes the larger device-pixel tile show at the
            // canvas's logical size instead of bigger.
            pixmap.setDevicePixelRatio(static_cast<qreal>(tileSizePx) / kButtonCanvasSize);
            pixmaps[static_cast<size_t>(source.image)] = pixmap;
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
