/*
 * Checks that ComposeTileOnBackground turns a rendered button tile into a fully opaque bitmap of
 * the same size. For each case it reads the pixels of both the tile and the composed result. All
 * four corners must equal kButtonTileArgb. Every pixel that was already opaque must be unchanged,
 * and every other pixel must lie within one step per channel of a fixed colour.
 */
#include "win32/imagery/opaque_tile.h"

#include <cstdlib>
#include <optional>

#include "core/app/button_images.h"
#include "core/app/button_tile.h"
#include "imagery_test_support.h"
#include "win32/imagery/button_image.h"
#include "win32/imagery/gdi_handles.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

// The alpha byte is masked off, because the composer takes a plain RGB background.
constexpr uint32_t kWindowRgb = kButtonTileArgb & 0xFFFFFF;

// A difference of at most 1 per channel allows for rounding when partly transparent rim pixels are
// blended.
bool NearWindowColour(uint32_t argb) {
    return std::abs(Red(argb) - 0x2D) <= 1 && std::abs(Green(argb) - 0x2D) <= 1 &&
           std::abs(Blue(argb) - 0x30) <= 1;
}

// Composed, the tile is opaque everywhere: its cut-away corners and their
// antialiased rims take the window's colour, and every pixel that was opaque
// already (the tile's body, the picture on it, faded or not) stays as it was.
TEST(OpaqueTile, FillsTheCornersWithTheWindowColourAndKeepsTheRest) {
    struct Case {
        WORD id;
        float opacity;
        int tile;
    };
    // The cases cover full and dimmed opacity and three tile sides, so both faded pictures and
    // non-default sizes are composed.
    for (const Case c : {Case{150, 1.0f, 48}, Case{151, kDimmedOpacity, 48}, Case{158, 1.0f, 72},
                         Case{158, kDimmedOpacity, 84}}) {
        SCOPED_TRACE(::testing::Message() << c.id << " at " << c.opacity << " on " << c.tile);
        const BitmapPtr tile(RenderButtonImage(GetModuleHandleW(nullptr), c.id, c.opacity, c.tile));
        ASSERT_TRUE(tile);
        const BitmapPtr composed(ComposeTileOnBackground(tile.get(), kWindowRgb));
        ASSERT_TRUE(composed);
        const std::optional<PixelGrid> before = ReadPixels(tile.get());
        const std::optional<PixelGrid> after = ReadPixels(composed.get());
        ASSERT_TRUE(before && after);
        ASSERT_EQ(after->width, c.tile);
        ASSERT_EQ(after->height, c.tile);
        const int last = c.tile - 1;
        // Only the four extreme pixels are checked exactly. These lie in the cut-away corners.
        for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_EQ(after->At(x, y), kButtonTileArgb) << x << "," << y;
        }
        int wrong = 0;
        for (int y = 0; y < c.tile; ++y) {
            for (int x = 0; x < c.tile; ++x) {
                const uint32_t was = before->At(x, y);
                const uint32_t is = after->At(x, y);
                // A pixel fails if it is not fully opaque, if it was opaque and changed by any
                // bit, or if it was not opaque and is not near the window colour.
                const bool ok =
                    Alpha(is) == 0xFF && (Alpha(was) == 0xFF ? is == was : NearWindowColour(is));
                wrong += ok ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A null bitmap yields null, not an empty bitmap.
TEST(OpaqueTile, GivesNothingForNoBitmap) {
    EXPECT_EQ(ComposeTileOnBackground(nullptr, kWindowRgb), nullptr);
}

}  // namespace
}  // namespace kestrelia
