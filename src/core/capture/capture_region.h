#pragma once

#include <cstdint>
#include <string>

namespace kestrelia {

// The largest side a recording may have: more than any screen of today and
// about what H.264's highest level can carry.
inline constexpr int32_t kMaxRegionSidePixels = 16384;
// How far from the screen's origin a region given by hand may lie: far
// enough for any arrangement of monitors, near enough that no edge of a
// region of the largest side comes near the 32-bit limits.
inline constexpr int32_t kMaxRegionCoordinate = 1'000'000;

// A rectangle of the screen, in screen pixels. It may reach beyond the screen.
struct CaptureRegion {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const CaptureRegion&, const CaptureRegion&) = default;
};

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Corners of a rectangle: left and top inside, right and bottom one past.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The rectangle spanned by a drag in any direction; nothing is clipped, so
// points left of or above the screen stay negative.
ScreenRect NormaliseDrag(ScreenPoint dragStart, ScreenPoint dragEnd);

// A selection counts only with a positive width and a positive height.
bool IsUsableSelection(const ScreenRect& selection);

CaptureRegion RegionFromSelection(const ScreenRect& selection);

// The encoder needs even sides of at least 16 pixels: a side below 16 becomes
// 16, any other loses its lowest bit. The corner stays where it was.
CaptureRegion EncodableRegion(const CaptureRegion& requested);

// The selector's size label, "Width: %d, Height: %d".
std::u16string SelectionSizeLabel(const ScreenRect& selection);

}  // namespace kestrelia
