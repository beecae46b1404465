#include "win32/imagery/button_image.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/app/button_images.h"
#include "core/app/button_tile.h"
#include "imagery_test_resources.h"
#include "imagery_test_support.h"
#include "win32/imagery/gdi_handles.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

constexpr int kCanvas = kButtonCanvasSize;

HINSTANCE Module() {
    return GetModuleHandleW(nullptr);
}

std::optional<PixelGrid> RenderPixels(WORD id, float opacity, int tile = kCanvas) {
    const BitmapPtr bitmap(RenderButtonImage(Module(), id, opacity, tile));
    if (!bitmap) {
        return std::nullopt;
    }
    return ReadPixels(bitmap.get());
}

// Where the picture must land, from the size in the PNG's header: read here
// without GDI+, so that a renderer measuring the picture wrongly shows up.
PictureRect ExpectedPlace(WORD id, int tile = kCanvas) {
    HRSRC info = FindResourceW(Module(), MAKEINTRESOURCEW(id), L"PNG");
    const auto* png = static_cast<const unsigned char*>(LockResource(LoadResource(Module(), info)));
    const auto bigEndian = [png](int at) {
        return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    return FitPictureInTile(bigEndian(16), bigEndian(20), tile);  // IHDR width, height
}

bool Inside(const PictureRect& place, int x, int y) {
    return x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
}

// The square at each corner of the canvas that the tile's rounding cuts into.
bool InCornerSquare(int x, int y, int tile) {
    const int radius = ButtonTileGeometry(tile).cornerRadiusPx;
    const bool nearSide = x < radius || x >= tile - radius;
    const bool nearTopOrBottom = y < radius || y >= tile - radius;
    return nearSide && nearTopOrBottom;
}

std::string Describe(int x, int y, uint32_t argb) {
    std::ostringstream text;
    text << " (" << x << "," << y << ")=0x" << std::hex << argb;
    return text.str();
}

// The tile is opaque everywhere but its rounded corners, and outside the
// picture's place it is plain tile colour.
void ExpectTileAroundPlace(const PixelGrid& pixels, const PictureRect& place, int tile = kCanvas) {
    ASSERT_EQ(pixels.width, tile);
    ASSERT_EQ(pixels.height, tile);
    // The deepest pixel of each corner that the rounding leaves wholly
    // uncovered: its inner corner lies outside the radius.
    const int radius = ButtonTileGeometry(tile).cornerRadiusPx;
    const int deep = radius * 29 / 100 - 1;
    const std::pair<int, int> cutAway[] = {{0, 0},
                                           {tile - 1, 0},
                                           {0, tile - 1},
                                           {tile - 1, tile - 1},
                                           {1, 1},
                                           {tile - 2, tile - 2},
                                           {deep, deep},
                                           {tile - 1 - deep, deep},
                                           {deep, tile - 1 - deep}};
    for (const auto& [x, y] : cutAway) {
        // Nothing at all, not even colour under zero alpha: the bitmap is
        // blended onto whatever lies behind the button.
        EXPECT_EQ(pixels.At(x, y), 0u) << "corner" << Describe(x, y, pixels.At(x, y));
    }
    int wrong = 0;
    std::string examples;
    for (int y = 0; y < tile; ++y) {
        for (int x = 0; x < tile; ++x) {
            const uint32_t pixel = pixels.At(x, y);
            const bool translucentInBody = !InCornerSquare(x, y, tile) && Alpha(pixel) != 0xFF;
            const bool strayAroundPlace =
                !Inside(place, x, y) && Alpha(pixel) == 0xFF && pixel != kButtonTileArgb;
            if (translucentInBody || strayAroundPlace) {
                if (++wrong <= 5) {
                    examples += Describe(x, y, pixel);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels off the tile:" << examples;
}

struct Bounds {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;  // inclusive
    int bottom = -1;
};

// Bounds of the pixels that differ from the tile colour.
Bounds PictureBounds(const PixelGrid& pixels) {
    Bounds bounds;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            if (Alpha(pixels.At(x, y)) == 0xFF && pixels.At(x, y) != kButtonTileArgb) {
                bounds.left = std::min(bounds.left, x);
                bounds.top = std::min(bounds.top, y);
                bounds.right = std::max(bounds.right, x);
                bounds.bottom = std::max(bounds.bottom, y);
            }
        }
    }
    return bounds;
}

// How far the picture's pixels are from the tile, over its place.
long DistanceFromTile(const PixelGrid& pixels, const PictureRect& place) {
    long sum = 0;
    for (int y = place.y; y < place.y + place.height; ++y) {
        for (int x = place.x; x < place.x + place.width; ++x) {
            sum += ColourDistance(pixels.At(x, y), kButtonTileArgb);
        }
    }
    return sum;
}

// Every picture is drawn edge to edge along the side that was fitted to the
// box, give or take a pixel of antialiased margin in the artwork.
void ExpectPictureFillsItsPlace(WORD id, int tile) {
    const std::optional<PixelGrid> pixels = RenderPixels(id, 1.0f, tile);
    ASSERT_TRUE(pixels) << "no bitmap for picture " << id;
    const PictureRect place = ExpectedPlace(id, tile);
    ExpectTileAroundPlace(*pixels, place, tile);

    const Bounds drawn = PictureBounds(*pixels);
    ASSERT_GE(drawn.right, 0) << "picture " << id << " left no mark";
    if (place.width >= place.height) {
        EXPECT_LE(drawn.left - place.x, 1);
        EXPECT_LE(place.x + place.width - 1 - drawn.right, 1);
    } else {
        EXPECT_LE(drawn.top - place.y, 1);
        EXPECT_LE(place.y + place.height - 1 - drawn.bottom, 1);
    }
}

class EveryButtonPicture : public ::testing::TestWithParam<WORD> {};

TEST_P(EveryButtonPicture, FillsItsPlaceOnTheRoundedTile) {
    ExpectPictureFillsItsPlace(GetParam(), kCanvas);
}

// Larger displays get larger tiles: corners, picture box and fitting scale
// with them. A wide, a tall-ish and a square picture.
TEST(ButtonImage, ScalesTileAndPictureWithTheTileSize) {
    for (const int tile : {60, 72, 84, 96}) {
        for (const WORD id : {150, 155, 158}) {
            SCOPED_TRACE(::testing::Message() << "picture " << id << " on a " << tile << " tile");
            ExpectPictureFillsItsPlace(id, tile);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ButtonImage, EveryButtonPicture,
                         ::testing::Values(150, 151, 152, 153, 154, 155, 156, 157, 158));

struct FadeCase {
    WORD id;
    float opacity;
};

void PrintTo(const FadeCase& fade, std::ostream* out) {
    *out << fade.id << "_at_" << fade.opacity;  // also the suffix of the ctest name
}

class FadedButtonPicture : public ::testing::TestWithParam<FadeCase> {};

// Opacity scales the picture's alpha over an opaque tile, so its colours move
// towards the tile in proportion, and the tile itself stays as it was.
TEST_P(FadedButtonPicture, FadesThePictureAndNotTheTile) {
    const FadeCase fade = GetParam();
    const std::optional<PixelGrid> full = RenderPixels(fade.id, 1.0f);
    const std::optional<PixelGrid> faded = RenderPixels(fade.id, fade.opacity);
    ASSERT_TRUE(full);
    ASSERT_TRUE(faded);
    const PictureRect place = ExpectedPlace(fade.id);
    ExpectTileAroundPlace(*faded, place);
    for (int y = 0; y < kCanvas; ++y) {
        for (int x = 0; x < kCanvas; ++x) {
            if (!Inside(place, x, y)) {
                ASSERT_EQ(faded->At(x, y), full->At(x, y)) << Describe(x, y, faded->At(x, y));
            }
        }
    }
    const double ratio = static_cast<double>(DistanceFromTile(*faded, place)) /
                         static_cast<double>(DistanceFromTile(*full, place));
    EXPECT_NEAR(ratio, fade.opacity, 0.05);
}

INSTANTIATE_TEST_SUITE_P(ButtonImage, FadedButtonPicture,
                         ::testing::Values(FadeCase{151, kDimmedOpacity},
                                           FadeCase{158, kDimmedOpacity}, FadeCase{150, 0.6f},
                                           FadeCase{157, 0.0f}));

TEST(ButtonImage, GivesNoBitmapForAMissingOrUndecodablePicture) {
    const struct {
        WORD id;
        const char* what;
    } cases[] = {
        {IDP_TEST_MISSING, "no such resource"},
        {IDP_TEST_NOT_A_PICTURE, "text under the PNG type"},
        {IDP_TEST_EMPTY, "empty resource"},
    };
    for (const auto& c : cases) {
        for (const float opacity : {1.0f, kDimmedOpacity}) {
            HBITMAP bitmap = RenderButtonImage(Module(), c.id, opacity);
            EXPECT_EQ(bitmap, nullptr) << c.what << " at opacity " << opacity;
            if (bitmap != nullptr) {
                DeleteObject(bitmap);
            }
        }
    }
}

}  // namespace
}  // namespace kestrelia
