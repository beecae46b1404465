#include "core/dialogs/dialog_placement.h"

#include <algorithm>

namespace kestrelia {

namespace {

// The start of a span of this length moved into [low, high); the low end
// wins when the span is longer.
int32_t Within(int32_t start, int32_t length, int32_t low, int32_t high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

ScreenPoint CentredOn(const ScreenRect& owner, int32_t width, int32_t height) {
    return {owner.left + (owner.right - owner.left - width) / 2,
            owner.top + (owner.bottom - owner.top - height) / 2};
}

ScreenPoint PlacedOnOwner(const ScreenRect& owner, int32_t width, int32_t height,
                          const ScreenRect& workArea) {
    const ScreenPoint centred = CentredOn(owner, width, height);
    if (workArea.right <= workArea.left || workArea.bottom <= workArea.top) {
        return centred;
    }
    return {Within(centred.x, width, workArea.left, workArea.right),
            Within(centred.y, height, workArea.top, workArea.bottom)};
}

}  // namespace kestrelia
