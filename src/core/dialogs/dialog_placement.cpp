#include "dialogs/dialog_placement.h"

namespace kestrelia {

ScreenPoint CentredOn(const ScreenRect& owner, int32_t width, int32_t height) {
    return {owner.left + (owner.right - owner.left - width) / 2,
            owner.top + (owner.bottom - owner.top - height) / 2};
}

}  // namespace kestrelia
