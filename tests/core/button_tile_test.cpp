#include "app/button_tile.h"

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

}  // namespace
}  // namespace kestrelia
