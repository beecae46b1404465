#include "core/app/button_tile.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(FitPictureInTile, ScalesInSinglePrecisionAndCentres) {
    struct Case {
        int width;
        int height;
        PictureRect rect;
    };
    const Case cases[] = {
        {122, 121, {6, 6, 36, 35}}, {131, 123, {6, 7, 36, 33}},
        {139, 138, {6, 6, 35, 35}},  // 36/139 * 139 is just below 36 in float
        {120, 140, {9, 6, 30, 36}},  // taller than wide: fitted by its height
        {36, 36, {6, 6, 36, 36}},   {18, 9, {6, 15, 36, 18}},  // small pictures are scaled up
        {0, 10, {24, 24, 0, 0}},                               // no area: nothing drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const PictureRect rect = FitPictureInTile(c.width, c.height);
        EXPECT_EQ(rect.x, c.rect.x);
        EXPECT_EQ(rect.y, c.rect.y);
        EXPECT_EQ(rect.width, c.rect.width);
        EXPECT_EQ(rect.height, c.rect.height);
    }
}

// The 96-DPI tile scaled in proportion: corner radius and picture box follow
// the tile size, and a picture lands on the same fraction of the tile.
TEST(ButtonTileGeometry, ScalesTheRadiusAndPictureBoxWithTheTile) {
    struct Case {
        int tile;
        int radius;
        int box;
        PictureRect place122x121;
    };
    const Case cases[] = {
        {48, 10, 36, {6, 6, 36, 35}},    // 96 DPI: the designed figures
        {60, 13, 45, {7, 8, 45, 44}},    // 125 %: 12.5 rounds up
        {72, 15, 54, {9, 9, 54, 53}},    // 150 %
        {84, 18, 63, {11, 11, 62, 62}},  // 175 %: 17.5 rounds up; 63/122 * 122 < 63
        {96, 20, 72, {12, 12, 72, 71}},  // 200 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        const TileGeometry geometry = ButtonTileGeometry(c.tile);
        EXPECT_EQ(geometry.sizePx, c.tile);
        EXPECT_EQ(geometry.cornerRadiusPx, c.radius);
        EXPECT_EQ(geometry.pictureBoxPx, c.box);
        const PictureRect rect = FitPictureInTile(122, 121, c.tile);
        EXPECT_EQ(rect.x, c.place122x121.x);
        EXPECT_EQ(rect.y, c.place122x121.y);
        EXPECT_EQ(rect.width, c.place122x121.width);
        EXPECT_EQ(rect.height, c.place122x121.height);
    }
    const PictureRect empty = FitPictureInTile(0, 0, 72);
    EXPECT_EQ(empty.x, 36);
    EXPECT_EQ(empty.width, 0);
}

TEST(OverOpaqueBackground, LetsTheBackgroundThroughWhatAlphaLeaves) {
    struct Case {
        uint32_t pixel;
        uint32_t expected;
        const char* what;
    };
    const Case cases[] = {
        {0x00000000, 0xFF2D2D30, "a cut-away corner takes the window's colour"},
        {0xFF2D2D30, 0xFF2D2D30, "the tile itself is unchanged"},
        {0xFFFFFFFF, 0xFFFFFFFF, "an opaque picture pixel is unchanged"},
        {0x80171718, 0xFF2D2D30, "a half-covered edge of the tile disappears into the window"},
        {0x4D4D4D4D, 0xFF6C6C6F, "white at 0.3: 77 + 45 * 178 / 255, rounded"},
        {0x10FFFFFF, 0xFFFFFFFF, "colour above its alpha saturates instead of wrapping"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverOpaqueBackground(c.pixel, kButtonTileArgb & 0xFFFFFF), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kestrelia
