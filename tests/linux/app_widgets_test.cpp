/*
 * Grabs real widgets offscreen and checks their pixels and masks against the widgets' own colour
 * constants. Also checks FixedInnerSize against a table of window-manager frames.
 */
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "linux/app/image_tile_button.h"
#include "linux/app/window_size.h"
#include "linux/widgets/dark_button.h"

namespace kestrelia {
namespace {

// Converting to RGB32 and forcing the alpha byte to 0xFF lets a pixel compare equal to an opaque
// colour constant, whatever alpha the grab carries.
QRgb PixelAt(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_RGB32).pixel(x, y) | 0xFF000000u;
}

TEST(DarkButtonTest, PaintsFaceFrameAndPressedFace) {
    DarkButton button(QStringLiteral("Browse..."));
    button.resize(70, 24);
    const QImage up = button.grab().toImage();
    EXPECT_EQ(PixelAt(up, 0, 0), DarkButton::kFrameRgb);
    // GDI's inset frame: the far edges one pixel in, the last row and column face.
    EXPECT_EQ(PixelAt(up, 68, 22), DarkButton::kFrameRgb);
    EXPECT_EQ(PixelAt(up, 69, 23), DarkButton::kFaceRgb);
    EXPECT_EQ(PixelAt(up, 2, 2), DarkButton::kFaceRgb);

    button.setDown(true);
    const QImage down = button.grab().toImage();
    EXPECT_EQ(PixelAt(down, 2, 2), DarkButton::kPressedFaceRgb);
    EXPECT_EQ(PixelAt(down, 0, 0), DarkButton::kFrameRgb);
}

TEST(DarkButtonTest, CaptionIsCentredInTheTextColour) {
    DarkButton button(QStringLiteral("Browse..."));
    button.resize(70, 24);
    const QImage image = button.grab().toImage();
    int left = 70;
    int right = -1;
    // Only the area inside the frame is scanned, and a caption pixel is any pixel whose red
    // exceeds 0x90.
    for (int y = 1; y < 22; ++y) {
        for (int x = 1; x < 68; ++x) {
            if (qRed(PixelAt(image, x, y)) > 0x90) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_LT(left, right) << "no caption drawn";
    // In a 70-pixel-wide button a centred caption spanning columns 20 to 49 gives 20 + 49 = 69;
    // the tolerance allows a pixel or so of rounding.
    EXPECT_NEAR(left + right, 69, 3);  // as far from both sides
    bool hasTextColour = false;
    for (int x = left; x <= right && !hasTextColour; ++x) {
        for (int y = 1; y < 22; ++y) {
            hasTextColour = hasTextColour || PixelAt(image, x, y) == DarkButton::kTextRgb;
        }
    }
    EXPECT_TRUE(hasTextColour);
}

TEST(ImageTileButtonTest, RoundedMaskCutsTheCornersOnly) {
    ImageTileButton button(48, 10);
    EXPECT_EQ(button.size(), QSize(48, 48));
    const QRegion shape = button.mask();
    // The four outermost pixels and one diagonal step in from two of them must be cut, while edge
    // midpoints and (5,5) stay inside.
    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47),
                                QPoint(1, 1), QPoint(46, 46)}) {
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    }
    for (const QPoint inside :
         {QPoint(24, 0), QPoint(0, 24), QPoint(47, 24), QPoint(24, 24), QPoint(5, 5)}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }
}

TEST(WindowSizeTest, InsideShrinksByTheFrameButKeepsRoomForTheControls) {
    struct Case {
        QSize frame;
        int menuBar;
        QSize inner;
    };
    // Width is 520 minus the frame, and height is 310 minus the frame: 520 - 8 = 512 and 310 - 37
    // = 273. When the frame is too thick, width stops at 500 and height at the menu bar plus 231.
    const Case cases[] = {
        {{0, 0}, 22, {520, 310}},          // no window manager
        {{8, 37}, 22, {512, 273}},         // a usual title bar and border
        {{40, 120}, 30, {500, 30 + 231}},  // a frame too thick: the controls win
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedInnerSize(c.frame, c.menuBar), c.inner)
            << c.frame.width() << "x" << c.frame.height();
    }
}

}  // namespace
}  // namespace kestrelia
