/*
 * Checks the region selector, a half-transparent cover laid over the primary screen. A left-button
 * drag on it picks a rectangle. The tests follow a drag from press to release, check what is
 * painted in between, and cover the ways the cover can close without a selection.
 * RunRegionSelector is driven through timers posted before it blocks. A separate table checks how
 * a point on the widget becomes a physical screen pixel.
 */
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "linux/app/region_selector.h"

namespace kestrelia {
namespace {

QScreen& PrimaryScreen() {
    return *QGuiApplication::primaryScreen();
}

// Two moves, to the midpoint and then to the end, before the release.
void Drag(QWidget& widget, QPoint from, QPoint to) {
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&widget, (from + to) / 2);
    QTest::mouseMove(&widget, to);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, to);
}

TEST(RegionSelectorTest, CoversThePrimaryScreenAsAHalfTransparentTopMostCover) {
    RegionSelector selector(PrimaryScreen());
    EXPECT_EQ(selector.geometry(), PrimaryScreen().geometry());
    EXPECT_TRUE(selector.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(selector.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NEAR(selector.windowOpacity(), 0.5, 0.01);  // stored in 8 bits
    EXPECT_EQ(selector.cursor().shape(), Qt::CrossCursor);
    const QImage idle = selector.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // grab renders the widget's own painting, where the idle cover is plain black.
    EXPECT_EQ(idle.pixel(10, 10), 0xFF000000u);
}

// A drag in any direction gives the same rectangle, ends the selection and
// closes the cover.
TEST(RegionSelectorTest, ReleasingTheButtonSelectsTheDraggedRectangle) {
    // Three drags: from top-left, from bottom-right and from top-right. Each should give left 100,
    // top 50, right 300, bottom 200 once normalised.
    const QPoint corners[][2] = {
        {{100, 50}, {300, 200}},
        {{300, 200}, {100, 50}},
        {{300, 50}, {100, 200}},
    };
    for (const auto& drag : corners) {
        RegionSelector selector(PrimaryScreen());
        selector.show();
        Drag(selector, drag[0], drag[1]);
        ASSERT_TRUE(selector.selection().has_value());
        EXPECT_EQ(*selector.selection(), (ScreenRect{100, 50, 300, 200}));
        EXPECT_FALSE(selector.isVisible());
    }
}

TEST(RegionSelectorTest, WhileDraggingShowsARedOutlineAndTheSizeInYellow) {
    RegionSelector selector(PrimaryScreen());
    selector.show();
    QTest::mousePress(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(&selector, QPoint(400, 300));
    const QImage image = selector.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // (250, 100) lies on the top edge of the outline and (100, 200) on its left edge.
    EXPECT_EQ(image.pixel(250, 100), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(100, 200), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(250, 250), 0xFF000000u);  // inside stays dark
    int yellowPixels = 0;
    // Searches the band just inside the rectangle's top-left corner for the yellow size text.
    // Twenty pixels show that some text was drawn.
    for (int y = 102; y < 130; ++y) {
        for (int x = 102; x < 300; ++x) {
            yellowPixels += image.pixel(x, y) == 0xFFFFFF00u ? 1 : 0;
        }
    }
    EXPECT_GT(yellowPixels, 20);
    // Nothing is selected while the button is still held.
    EXPECT_FALSE(selector.selection().has_value());
    EXPECT_TRUE(selector.isVisible());
}

TEST(RegionSelectorTest, EscapeEvenMidDragSelectsNothing) {
    RegionSelector selector(PrimaryScreen());
    selector.show();
    QTest::mousePress(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(&selector, QPoint(200, 200));
    QTest::keyClick(&selector, Qt::Key_Escape);
    EXPECT_FALSE(selector.selection().has_value());
    EXPECT_FALSE(selector.isVisible());
}

TEST(RegionSelectorTest, RunWaitsForTheUserAndReturnsTheSelectionOrNothing) {
    // Posting to the event loop makes the action run only once RunRegionSelector has shown its
    // cover and is waiting. The action then finds that cover among the visible top-level widgets.
    const auto driveTopLevelSelector = [](auto action) {
        QTimer::singleShot(0, [action] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* selector = dynamic_cast<RegionSelector*>(widget);
                    selector != nullptr && selector->isVisible()) {
                    action(*selector);
                }
            }
        });
    };
    driveTopLevelSelector(
        [](RegionSelector& selector) { Drag(selector, QPoint(20, 30), QPoint(220, 130)); });
    EXPECT_EQ(RunRegionSelector(PrimaryScreen()), (ScreenRect{20, 30, 220, 130}));

    // Closed by something other than the user's drag or key.
    driveTopLevelSelector([](RegionSelector& selector) { selector.close(); });
    // A close without a drag or a key gives no rectangle.
    EXPECT_EQ(RunRegionSelector(PrimaryScreen()), std::nullopt);
}

TEST(RegionSelectorTest, PointsBecomeScreenPixelsAboutTheScreenCorner) {
    struct Case {
        QPoint local;
        QRect screen;
        qreal ratio;
        ScreenPoint physical;
    };
    // Screen corner plus local times ratio. For the third case: 1920 + 10 × 1.5 = 1935 and 0 + 20
    // × 1.5 = 30. Points left of or above the widget stay negative.
    const Case cases[] = {
        {{10, 20}, {0, 0, 800, 600}, 1.0, {10, 20}},
        {{10, 20}, {0, 0, 800, 600}, 2.0, {20, 40}},
        {{10, 20}, {1920, 0, 1280, 720}, 1.5, {1935, 30}},
        {{-4, -6}, {0, 0, 800, 600}, 1.0, {-4, -6}},
    };
    for (const Case& c : cases) {
        const ScreenPoint got = PhysicalScreenPoint(c.local, c.screen, c.ratio);
        EXPECT_EQ(got.x, c.physical.x) << c.ratio;
        EXPECT_EQ(got.y, c.physical.y) << c.ratio;
    }
}

}  // namespace
}  // namespace kestrelia
