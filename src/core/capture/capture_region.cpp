/*
 * Turns a mouse drag into an ordered rectangle and a capture region, checks that a selection has
 * area, and sizes regions for the encoder. It also builds the size label that the selector shows.
 */
#include "core/capture/capture_region.h"

#include <algorithm>

#include "core/app/text_format.h"

namespace kestrelia {

namespace {

constexpr int32_t kMinEncodedSide = 16;

int32_t EncodableSide(int32_t side) {
    // A side of 15 or any negative side becomes 16, 17 becomes 16 and 33 becomes 32; an even side
    // of 16 or more is kept.
    return side < kMinEncodedSide ? kMinEncodedSide : (side & ~int32_t{1});
}

}  // namespace

ScreenRect NormaliseDrag(ScreenPoint dragStart, ScreenPoint dragEnd) {
    return {std::min(dragStart.x, dragEnd.x), std::min(dragStart.y, dragEnd.y),
            std::max(dragStart.x, dragEnd.x), std::max(dragStart.y, dragEnd.y)};
}

bool IsUsableSelection(const ScreenRect& selection) {
    return selection.right > selection.left && selection.bottom > selection.top;
}

CaptureRegion RegionFromSelection(const ScreenRect& selection) {
    return {selection.left, selection.top, selection.right - selection.left,
            selection.bottom - selection.top};
}

CaptureRegion EncodableRegion(const CaptureRegion& requested) {
    return {requested.left, requested.top, EncodableSide(requested.width),
            EncodableSide(requested.height)};
}

std::u16string SelectionSizeLabel(const ScreenRect& selection) {
    std::u16string label = u"Width: ";
    // Widened to 64 bits before subtracting, so corners far apart across the 32-bit range cannot
    // overflow the width; the height below is computed the same way.
    AppendDecimal(label, int64_t{selection.right} - selection.left);
    label += u", Height: ";
    AppendDecimal(label, int64_t{selection.bottom} - selection.top);
    return label;
}

}  // namespace kestrelia
