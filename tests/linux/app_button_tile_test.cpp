#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/app/button_tile.h"
#include "linux/app/button_pictures.h"
#include "linux/app/button_tile_renderer.h"
#include "linux/app/program_icon.h"

namespace kestrelia {
namespace {

constexpr QRgb kPictureRgb = 0xFFE02020;
constexpr QRgb kTileRgb = 0xFF2D2D30;

// A wide picture, so that the fitted rectangle leaves tile above and below it.
QImage WidePicture() {
    QImage picture(139, 70, QImage::Format_ARGB32);
    picture.fill(kPictureRgb);
    return picture;
}

QRgb PixelAt(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

int Blend(int picture, int tile, float opacity) {
    return static_cast<int>(picture * opacity + tile * (1.0f - opacity) + 0.5f);
}

TEST(ButtonTileRenderTest, TileHasTransparentCornersAndThePictureInItsFittedRectangle) {
    const QImage tile = RenderButtonTile(WidePicture(), 1.0f);
    ASSERT_EQ(tile.size(), QSize(kButtonCanvasSize, kButtonCanvasSize));
    const PictureRect place = FitPictureInTile(139, 70);

    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47)}) {
        EXPECT_EQ(qAlpha(PixelAt(tile, corner.x(), corner.y())), 0)
            << corner.x() << "," << corner.y();
    }
    // Just inside the rounded edge, but away from the picture.
    EXPECT_EQ(PixelAt(tile, 24, 2), kTileRgb);
    EXPECT_EQ(PixelAt(tile, 24, place.y - 1), kTileRgb);
    EXPECT_EQ(PixelAt(tile, 24, place.y + place.height), kTileRgb);
    EXPECT_EQ(PixelAt(tile, place.x + 1, place.y + 1), kPictureRgb);
    EXPECT_EQ(PixelAt(tile, place.x + place.width - 2, place.y + place.height - 2), kPictureRgb);
}

// On a scaled screen the tile is drawn at its device size: the picture lands
// where the shared fitting rule puts it, and the corners round by the scaled
// radius: the pixel 4 in from a corner is covered by a 10 px rounding, not by
// the 15 to 20 px ones of these sizes.
TEST(ButtonTileRenderTest, LargerTilesScaleCornersAndPicture) {
    for (const int size : {72, 84, 96}) {
        SCOPED_TRACE(size);
        const QImage tile = RenderButtonTile(WidePicture(), 1.0f, size);
        ASSERT_EQ(tile.size(), QSize(size, size));
        const PictureRect place = FitPictureInTile(139, 70, size);
        EXPECT_EQ(qAlpha(PixelAt(tile, 0, 0)), 0);
        EXPECT_EQ(qAlpha(PixelAt(tile, size - 4, size - 4)), 0);
        EXPECT_EQ(qAlpha(PixelAt(tile, 3, 3)), 0);
        EXPECT_EQ(PixelAt(tile, size / 2, place.y - 1), kTileRgb);
        EXPECT_EQ(PixelAt(tile, place.x + 1, place.y + 1), kPictureRgb);
        EXPECT_EQ(PixelAt(tile, place.x + place.width - 2, place.y + place.height - 2),
                  kPictureRgb);
    }
}

TEST(ButtonTileRenderTest, DimmingFadesOnlyThePicture) {
    const QImage bright = RenderButtonTile(WidePicture(), 1.0f);
    const QImage dimmed = RenderButtonTile(WidePicture(), kDimmedOpacity);

    const QRgb centre = PixelAt(dimmed, 24, 24);
    EXPECT_EQ(qAlpha(centre), 255);  // the solid tile shows through, not the window
    EXPECT_NEAR(qRed(centre), Blend(qRed(kPictureRgb), qRed(kTileRgb), kDimmedOpacity), 2);
    EXPECT_NEAR(qGreen(centre), Blend(qGreen(kPictureRgb), qGreen(kTileRgb), kDimmedOpacity), 2);
    EXPECT_EQ(PixelAt(dimmed, 24, 2), PixelAt(bright, 24, 2));
    EXPECT_EQ(qAlpha(PixelAt(dimmed, 0, 0)), 0);
}

TEST(ButtonTileRenderTest, PictureWithoutAreaLeavesTheBareTile) {
    const QImage tile = RenderButtonTile(QImage(), 1.0f);
    EXPECT_EQ(PixelAt(tile, 24, 24), kTileRgb);
    EXPECT_EQ(qAlpha(PixelAt(tile, 0, 0)), 0);
}

TEST(ButtonPicturesTest, BuiltInPicturesGiveAllElevenImages) {
    const ButtonPixmaps images = LoadButtonPixmaps(DefaultPictureFolders());
    for (const ButtonImageSource& source : kButtonImageSet) {
        const QPixmap& image = images[static_cast<size_t>(source.image)];
        ASSERT_FALSE(image.isNull()) << "picture " << source.pictureId;
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(kButtonCanvasSize, kButtonCanvasSize));
    }
}

TEST(ButtonPicturesTest, ProgramIconIsBuiltIn) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

// Folders are searched in order for each picture; a picture found nowhere
// leaves both images made from it empty.
TEST(ButtonPicturesTest, EachPictureComesFromTheFirstFolderThatHasIt) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    QImage green(20, 20, QImage::Format_ARGB32);
    green.fill(0xFF00FF00);
    QImage blue(20, 20, QImage::Format_ARGB32);
    blue.fill(0xFF0000FF);
    ASSERT_TRUE(green.save(first.filePath("150.png")));
    ASSERT_TRUE(blue.save(second.filePath("150.png")));
    ASSERT_TRUE(blue.save(second.filePath("158.png")));
    QFile notAPicture(first.filePath("153.png"));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();

    const ButtonPixmaps images = LoadButtonPixmaps({first.path(), second.path()});
    const auto imageOf = [&images](ButtonImage image) {
        return images[static_cast<size_t>(image)].toImage();
    };
    EXPECT_EQ(PixelAt(imageOf(ButtonImage::Record), 24, 24), 0xFF00FF00u);
    EXPECT_EQ(qBlue(PixelAt(imageOf(ButtonImage::WebcamOn), 24, 24)), 255);
    EXPECT_FALSE(images[static_cast<size_t>(ButtonImage::WebcamOff)].isNull());
    EXPECT_TRUE(images[static_cast<size_t>(ButtonImage::Stop)].isNull());
    EXPECT_TRUE(images[static_cast<size_t>(ButtonImage::Pause)].isNull());
    EXPECT_TRUE(images[static_cast<size_t>(ButtonImage::PauseDisabled)].isNull());
}

}  // namespace
}  // namespace kestrelia
